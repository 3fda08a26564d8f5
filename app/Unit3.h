// The inventory items list: kept from the main menu and from a nomenclature kind's row, and a picker of
// an item for the process editor, receipt order lines, request lines and purchase request lines.
#pragma once

#include <map>

#include "app/ListScreen.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Grids.h"

class TADOCommand;
class TADOQuery;
class TButton;
class TColumnEh;
class TDBGridEh;
class TDataSource;
class TEdit;
class TFont;

class TForm3 : public TForm {
  KIV_CLASS(TForm3, TForm)
 public:
  explicit TForm3(TComponent* owner);
  static void Published(TPropBuilder<TForm3>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TButton* Button8 = nullptr;
  TEdit* Edit1 = nullptr;
  TADOQuery* pt_cnt = nullptr;

  // The kind "Добавить" proposes: set by the nomenclature kinds list, -1 once the list closes.
  Integer NomenclatureKindId = 0;
  // The pick of an item for the screen of each Tag 3, 4, 33, 44 and 63; Tag 44 takes only items that
  // have a technological process.
  std::map<int, TItemPickHandler> Pickers;
  // The condition of the pick under way (empty when none): what typing in the box searches within.
  String PickCondition;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Edit1Change(TObject* Sender);
  void Edit1KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void DBGridEh1TitleClick(TObject* Sender, TColumnEh* Column);
  void DBGridEh1GetCellParams(TObject* Sender, TColumnEh* Column, TFont* AFont, TColor& Background,
                              TGridDrawState State);
  void DBGridEh1Columns9CellButtons0Click(TObject* Sender, bool& Handled);

 private:
  void EditCurrentItem();
  void PickCurrentItem(int tag);
};

extern TForm3* Form3;

// A product with no technological process, which no request line may take.
extern const Char* const kNoProcessText;

// Shows the inventory items list as the picker of the screen of tag: only "Выбрать", the list read by
// itemsText and, when filter is not empty, filtered by it; handler gets the chosen item. The list is the
// main menu's again however the pick ends.
void PickInventoryItem(int tag, const String& itemsText, const String& filter,
                       const TItemPickHandler& handler);

// The delete of the current item of items (the items list) after its question.
TRowDelete ItemDelete(TADOCommand* command, TDataSet* items);

// The filter of the items list for the typed text: items with a technological process whose mark
// contains it, and items whose kind contains it. Empty text gives no filter.
String ItemListFilter(const String& typed);
// The filter of a picker for the typed text: the opener's condition, and the items whose mark or kind
// contains the text. Empty when both are empty.
String ItemPickerFilter(const String& typed, const String& condition);
// The title-click sorts of the two item lists.
void ToggleItemSort(TCustomADODataSet* items, const String& field);
// Painted items are drawn in green on light green, readable in either visual style; false (the grid's own
// colours) for the others and for an empty or closed list.
bool ItemRowColour(TDataSet* items, TColor& background, TColor& font);
