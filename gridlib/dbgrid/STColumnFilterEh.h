// The filter row's model: one condition per column, kept as typed text and as the parsed record,
// and the options of the grid's filter row as a whole.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/dbgrid/STFilterExpressionEh.h"
#include "platform/classes/Object.h"
#include "platform/data/DataSource.h"
#include "platform/graphics/Graphics.h"

class IMemTableDataFieldValueListEh;
class TColumnEh;
class TCustomDBGridEh;
class TDataSet;
class TDataSource;
class TDropDownFormCallParamsEh;
class TStrings;

// The default operators of bare typed values by the column's kind of value.
extern TSTFilterDefaultOperatorEh STFilterDefaultStringOperator;
extern TSTFilterDefaultOperatorEh STFilterDefaultNumberOperator;
extern TSTFilterDefaultOperatorEh STFilterDefaultDateTimeOperator;
extern TSTFilterDefaultOperatorEh STFilterDefaultBooleanOperator;

class TSTColumnFilterEh : public TPersistent {
  KIV_CLASS(TSTColumnFilterEh, TPersistent)
 public:
  static void Published(TPropBuilder<TSTColumnFilterEh>& p);
  explicit TSTColumnFilterEh(TColumnEh* column);
  ~TSTColumnFilterEh() override;
  // Copies the settings, not the condition.
  void Assign(TPersistent* source) override;

  TColumnEh* GetColumn() const { return column_; }
  TCustomDBGridEh* GetGrid() const;

  bool GetVisible() const { return visible_; }
  void SetVisible(bool value);
  const String& GetDataField() const { return dataField_; }
  void SetDataField(const String& value) { dataField_ = value; }
  const String& GetKeyField() const { return keyField_; }
  void SetKeyField(const String& value) { keyField_ = value; }
  const String& GetListField() const { return listField_; }
  // A new list field or source makes the column's kept value list stale.
  void SetListField(const String& value);
  // Held through a data link: a freed source unlinks itself and the list is gone, not dangling.
  TDataSource* GetListSource() const { return listLink_->GetDataSource(); }
  void SetListSource(TDataSource* value);
  Integer GetDropDownListRows() const { return dropDownListRows_; }
  void SetDropDownListRows(Integer value) { dropDownListRows_ = value; }
  Integer GetDropDownListWidth() const { return dropDownListWidth_; }
  void SetDropDownListWidth(Integer value) { dropDownListWidth_ = value; }
  const String& GetKeyCommaText() const { return keyCommaText_; }
  void SetKeyCommaText(const String& value) { keyCommaText_ = value; }

  TSTFilterExpressionEh GetExpression() const { return expression_; }
  // Takes the record as it is and writes its text form as the typed text.
  void SetExpression(const TSTFilterExpressionEh& value);
  const String& GetExpressionStr() const { return expressionStr_; }
  // Parses the text; on a parse error the condition and its text stay as they were.
  void SetExpressionStr(const String& value);
  // Empties the condition and its key values.
  void Clear();
  // The record written back as filter-row text that parses to the same record.
  virtual String GetExpressionAsText() const;
  virtual void InternalSetExpressionStr(const String& text);

  String CurrentKeyField() const;
  String CurrentDataField() const;
  String CurrentListField() const;
  TDataSet* CurrentListDataSet() const;
  bool ListIsLookup() const;
  virtual String GetFilterFieldName() const { return CurrentDataField(); }
  virtual Variant GetOperand1() const;
  virtual Variant GetOperand2() const { return expression_.Operand2; }
  // Replaces values through the column's pick list and key list (display to key with displayToData).
  virtual void CheckRecodeKeyList(TSTFilterExpressionEh& expression, bool displayToData) const;
  void SetKeyListValues(const String& text, const Variant& keyValues);
  // The texts are looked up in the list dataset and their keys become an In condition.
  void SetKeysFromListValues(TStrings* texts);
  // An operand written as the user types it: keys shown as list texts, list items joined by commas,
  // and a value quoted where it would read otherwise (a comma in an In list, outer blanks, a leading
  // quote, a trailing or lone AND or OR).
  String GetOperandAsString(TSTFilterOperatorEh op, const Variant& value) const;
  // The operand type the column gives its condition; current when the column tells nothing.
  TSTOperandTypeEh OperandTypeOfColumn(TSTOperandTypeEh current) const;
  // The distinct values of the list dataset's list field; nil without an active list.
  std::shared_ptr<IMemTableDataFieldValueListEh> GetFieldValueList() const;

  // Between a ticked value list and the condition. isDataItem tells value lines from command lines.
  void ApplyCheckedListValues(TStrings* items, const std::vector<bool>& ticked,
                              const std::function<bool(Integer)>& isDataItem);
  void FillListValuesCheckingState(TStrings* items, std::vector<bool>& ticked,
                                   const std::function<bool(Integer)>& isDataItem) const;

  // The size of the title drop-down filter form for this column, kept across openings.
  TDropDownFormCallParamsEh* GetDropDownFormParams() const { return dropDownFormParams_.get(); }

  // State of the open drop-down list.
  std::vector<bool>& ListValuesCheckingState() { return listValuesCheckingState_; }
  bool FInFilterListBox = false;
  bool FEnterNotClearData = false;
  Integer FPopupListboxDownIndex = -1;
  Integer FPopupListboxDragHoverIndex = -1;

 private:
  void RecodeDisplayToKeys(TSTFilterExpressionEh& expression) const;
  void RepaintGrid() const;

  TColumnEh* column_;
  bool visible_ = true;
  String dataField_;
  String keyField_;
  String listField_;
  std::unique_ptr<TDataLink> listLink_;
  Integer dropDownListRows_ = 15;
  Integer dropDownListWidth_ = 0;
  String keyCommaText_;
  TSTFilterExpressionEh expression_;
  String expressionStr_;
  Variant keyValues_ = Null();
  std::vector<bool> listValuesCheckingState_;
  std::unique_ptr<TDropDownFormCallParamsEh> dropDownFormParams_;
};

// The options of a grid's filter row.
class TSTDBGridEhFilter : public TPersistent {
  KIV_CLASS(TSTDBGridEhFilter, TPersistent)
 public:
  static void Published(TPropBuilder<TSTDBGridEhFilter>& p);
  explicit TSTDBGridEhFilter(TCustomDBGridEh* grid);
  ~TSTDBGridEhFilter() override;
  // Copies Visible and Local.
  void Assign(TPersistent* source) override;

  TCustomDBGridEh* GetGrid() const { return grid_; }
  bool GetVisible() const { return visible_; }
  void SetVisible(bool value);
  TSTFilterLocationEh GetLocation() const { return location_; }
  void SetLocation(TSTFilterLocationEh value);
  bool GetLocal() const { return local_; }
  void SetLocal(bool value) { local_ = value; }
  // Follows Local until set.
  bool GetInstantApply() const { return instantApplyStored_ ? instantApply_ : local_; }
  void SetInstantApply(bool value);
  bool IsInstantApplyStored() const { return instantApplyStored_; }
  TColor GetColorProp() const { return color_; }
  void SetColor(TColor value);
  TFont* GetFont() const { return font_.get(); }
  void SetFont(TFont* value);
  bool GetParentFont() const { return parentFont_; }
  void SetParentFont(bool value);
  TColor GetHorzLineColorProp() const { return horzLineColor_; }
  void SetHorzLineColor(TColor value);
  TColor GetVertLineColorProp() const { return vertLineColor_; }
  void SetVertLineColor(TColor value);
  Integer GetRowHeight() const { return rowHeight_; }
  void SetRowHeight(Integer value);
  Integer GetRowLines() const { return rowLines_; }
  void SetRowLines(Integer value);
  TDBGridFilterButtonDrawTimeEh GetFilterButtonDrawTime() const { return filterButtonDrawTime_; }
  void SetFilterButtonDrawTime(TDBGridFilterButtonDrawTimeEh value);
  // When the filter cells' button draws its background: its own value once set, else the grid's
  // column defaults'.
  TEditButtonDrawBackTimeEh GetFilterButtonDrawBackTime() const;
  void SetFilterButtonDrawBackTime(TEditButtonDrawBackTimeEh value);
  bool GetFilterButtonDrawBackTimeStored() const { return filterButtonDrawBackTimeStored_; }
  // On: the current default becomes the own value; off: the own value is forgotten.
  void SetFilterButtonDrawBackTimeStored(bool value);
  // The filter editor's button: as high as the row, or of the standard height in a row much taller
  // than the button is wide.
  void UpdateInplaceEditorButtonHeight();
  // The height of the filter editor's drop-down button in the row.
  Integer InplaceEditorButtonHeight() const;
  Integer GetUpdateCount() const { return updateCount_; }
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate() { --updateCount_; }

  virtual TFont* DefaultFont() const;
  // The effective colours: an unset background leans the window colour toward the fixed colour.
  virtual TColor GetColor() const;
  virtual TColor GetHorzLineColor() const;
  virtual TColor GetVertLineColor() const;
  Integer RowFullRowHeight() const;
  // The grid's font changed: a parent font follows it.
  void RefreshDefaultFont();

 private:
  void FontChanged(TObject* sender);
  void LayoutChanged();
  void Repaint();

  TCustomDBGridEh* grid_;
  bool visible_ = false;
  TSTFilterLocationEh location_ = stflUnderTitleFilterEh;
  bool local_ = false;
  bool instantApply_ = false;
  bool instantApplyStored_ = false;
  TColor color_ = clDefault;
  std::unique_ptr<TFont> font_;
  bool parentFont_ = true;
  bool settingDefaultFont_ = false;
  TColor horzLineColor_ = clDefault;
  TColor vertLineColor_ = clDefault;
  Integer rowHeight_ = 0;
  Integer rowLines_ = 0;
  TDBGridFilterButtonDrawTimeEh filterButtonDrawTime_ = fbdtAlwaysEh;
  TEditButtonDrawBackTimeEh filterButtonDrawBackTime_ = edbtAlwaysEh;
  bool filterButtonDrawBackTimeStored_ = false;
  Integer updateCount_ = 0;
};
