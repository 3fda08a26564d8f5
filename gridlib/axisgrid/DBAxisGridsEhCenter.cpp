// The process-wide default-handler object of the axis grids: what an edit button does when neither the
// bar nor the button handles it (a text or picture editor), and the items of a bar's own popup menu.
#include <memory>

#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/editors/DBImageEh.h"
#include "gridlib/pickers/MemoEditFormsEh.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Dialogs.h"
#include "platform/rtl/Utf.h"

namespace {

std::unique_ptr<TDBAxisGridEhCenter>& CenterSlot() {
  static std::unique_ptr<TDBAxisGridEhCenter> center = std::make_unique<TDBAxisGridEhCenter>();
  return center;
}

// Binary content goes to and from files byte for byte; any other field as UTF-8 text.
bool IsBinaryBlob(TField* f) { return f->IsBlob() && !dynamic_cast<TMemoField*>(f); }

TBytes ReadFileBytes(const String& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  return file.ReadAllBytes();
}

void WriteFileBytes(const String& fileName, const TBytes& bytes) {
  TFileStream file(fileName, fmCreate);
  if (!bytes.empty()) file.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}

bool IsTextEditType(TFieldType t) {
  switch (t) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftWideString:
    case ftOraClob:
    case ftGuid:
    case ftFixedWideChar:
    case ftWideMemo:
      return true;
    default:
      return false;
  }
}

}  // namespace

TPictureEditRoutineEh DBAxisGridPictureEditRoutineEh;

TDBAxisGridEhCenter* GetDBAxisGridEhCenter() { return CenterSlot().get(); }

TDBAxisGridEhCenter* SetDBAxisGridEhCenter(TDBAxisGridEhCenter* center) {
  TDBAxisGridEhCenter* old = CenterSlot().release();
  CenterSlot().reset(center);
  return old;
}

void TDBAxisGridEhCenter::EditButtonDefaultAction(TCustomDBAxisGridEh* grid, TAxisBarEh* bar,
                                                  TControl* editControl, TEditButtonEh* editButton,
                                                  bool isMouseDown, bool& handled) {
  const TAxisBarEhType type = bar->GetBarType();
  if (type == ctGraphicData && !bar->GetTextEditing())
    return EditButtonDefaultActionForImage(grid, bar, editControl, editButton, isMouseDown, handled);
  TField* f = bar->GetField();
  if (type == ctCommon && f && IsTextEditType(f->GetDataType()))
    EditButtonDefaultActionText(grid, bar, editControl, editButton, isMouseDown, handled);
}

// An ellipsis button edits the cell's text in the memo editor and writes an accepted text back.
void TDBAxisGridEhCenter::EditButtonDefaultActionText(TCustomDBAxisGridEh* grid, TAxisBarEh* bar,
                                                      TControl* editControl, TEditButtonEh* editButton,
                                                      bool isMouseDown, bool& handled) {
  TMemoEditProcEh memoEdit = GetMemoEditProcEh();
  if (editButton->GetStyle() != ebsEllipsisEh || isMouseDown || !memoEdit) return;
  auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(editControl);
  String text = editor ? editor->GetText() : bar->DisplayText();
  if (!memoEdit(text, TRect(), !bar->CanModify(false))) return;
  grid->GetDataLink()->Edit();
  if (editor) editor->SetText(text);
  grid->UpdateText();
  // The pending text is the accepted one also without an editor, so the write does not empty the field.
  grid->SetEditTextValue(text);
  grid->GetDataLink()->Modified();
  bar->SetValueAsText(text);
  handled = true;
}

namespace {

// The control that shows the button in the cell's button box; nullptr when the box does not show it.
TEditButtonControlEh* ButtonControlOf(TCustomDBAxisGridEh* grid, TEditButtonEh* button) {
  if (!grid->EditButtonsBoxVisible()) return nullptr;
  for (const TEditButtonControlLineRec& line : grid->GetEditButtonsBox()->GetBtnCtlList())
    if (line.EditButton == button) return line.EditButtonControl;
  return nullptr;
}

}  // namespace

// A drop-down button opens the bar's menu under itself; an ellipsis edits the picture.
void TDBAxisGridEhCenter::EditButtonDefaultActionForImage(TCustomDBAxisGridEh* grid, TAxisBarEh* bar,
                                                          TControl*, TEditButtonEh* editButton,
                                                          bool isMouseDown, bool& handled) {
  const TEditButtonStyleEh style = editButton->GetStyle();
  if (isMouseDown && (style == ebsDropDownEh || style == ebsAltDropDownEh)) {
    TPopupMenu* menu = bar->GetPopupMenu();
    if (!menu) return;
    TControl* control = ButtonControlOf(grid, editButton);
    const bool right = menu->GetAlignment() == paRight;
    TPoint pos;
    if (control) {
      pos = control->ClientToScreen(TPoint(right ? control->GetWidth() : 0, control->GetHeight()));
    } else {
      const TRect cell = grid->CellRect(grid->GetCol(), grid->GetRow(), false);
      pos = grid->ClientToScreen(TPoint(right ? cell.Right : cell.Left, cell.Bottom));
    }
    menu->Popup(pos.X, pos.Y);
    if (control) {
      RemovePendingClickEh(control);
      control->Perform(WM_LBUTTONUP, 0, 0);
    }
    handled = true;
    return;
  }
  if (style != ebsEllipsisEh || isMouseDown || !DBAxisGridPictureEditRoutineEh) return;
  TField* f = bar->GetField();
  if (!f) return;
  TPicture picture;
  LoadPictureFromFieldEh(f, &picture);
  if (DBAxisGridPictureEditRoutineEh(&picture) && grid->GetDataLink()->Edit()) {
    f->Assign(picture.GetGraphic());
    handled = true;
  }
}

void TDBAxisGridEhCenter::FormSystemPopupMenuForColumn(TCustomDBAxisGridEh* grid, TAxisBarEh* bar,
                                                       TPopupMenu* menu) {
  TField* f = bar->GetField();
  const bool modifiable = f && !bar->GetReadOnly() && !grid->GetReadOnly() && f->CanModify();
  // Paste is offered when the clipboard holds what the bar's paste takes: a picture for a picture bar,
  // text for any other.
  const bool pasteable = bar->GetBarType() == ctGraphicData ? Clipboard()->HasFormat(CF_BITMAP)
                                                            : Clipboard()->HasFormat(CF_UNICODETEXT);
  auto add = [&](const String& caption, void (TAxisBarEh::*action)()) {
    auto* item = new TAxisBarEhMenuItem(menu);
    item->SetCaption(caption);
    item->AxisBar = bar;
    if (action) item->OnClick = [item, action](TObject*) { (item->AxisBar->*action)(); };
    menu->GetItems()->Add(item);
  };
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  if (modifiable) add(texts->GetCut(), &TAxisBarEh::CutValueToClipboard);
  add(texts->GetCopy(), &TAxisBarEh::CopyValueToClipboard);
  if (modifiable && pasteable) add(texts->GetPaste(), &TAxisBarEh::PasteValueFromClipboard);
  if (modifiable) add(texts->GetDelete(), &TAxisBarEh::ClearValue);
  add(u"-", nullptr);
  if (modifiable) add(texts->GetPictureEditorDialog_Load(), &TAxisBarEh::LoadFromFileDialog);
  if (f && !f->IsNull()) add(texts->GetPictureEditorDialog_Save(), &TAxisBarEh::SaveToFileDialog);
}

// ---- The bar's menus and the grid's hooks ----

TPopupMenu* TAxisBarEh::GetPopupMenu() { return popupMenu_ ? popupMenu_ : GetSystemPopupMenu(); }

TPopupMenu* TAxisBarEh::GetSystemPopupMenu() {
  if (!systemPopupMenu_) systemPopupMenu_ = std::make_unique<TPopupMenu>(nullptr);
  FormSystemPopupMenu(systemPopupMenu_.get());
  return systemPopupMenu_.get();
}

void TAxisBarEh::FormSystemPopupMenu(TPopupMenu* menu) {
  menu->GetItems()->Clear();
  if (grid_) grid_->FormSystemPopupMenuForColumn(this, menu);
}

// A file that cannot be read, or holds no picture, leaves the field as it was.
void TAxisBarEh::LoadFromFileDialog() {
  TField* f = GetField();
  if (!f || !grid_) return;
  const bool picture = GetBarType() == ctGraphicData;
  std::unique_ptr<TOpenDialog> dialog(picture ? new TOpenPictureDialog(nullptr) : new TOpenDialog(nullptr));
  if (picture) dialog->SetTitle(GetGridLibLanguageConsts()->GetLoadPictureEh());
  if (!dialog->Execute()) return;
  const String fileName = dialog->GetFileName();
  TBytes bytes;
  TPicture loaded;
  try {
    bytes = ReadFileBytes(fileName);
    // Told by content, not by the name: a picture of any format the graphics layer reads.
    if (picture) {
      TBytesStream stream(bytes);
      loaded.LoadFromStream(&stream);
      if (!loaded.GetGraphic() || loaded.GetGraphic()->GetEmpty()) throw EInvalidGraphic(u"Empty picture");
    }
  } catch (const Exception& e) {
    throw Exception((picture ? u"Не удалось загрузить рисунок из файла «" : u"Не удалось загрузить файл «") +
                    fileName + u"».\n" + e.Message());
  }
  if (!grid_->GetDataLink()->Edit()) return;
  if (picture)
    AssignGraphicToFieldEh(f, loaded.GetGraphic());
  else if (IsBinaryBlob(f))
    f->SetAsBytes(bytes);
  else
    f->SetAsString(Utf8ToString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// A picture is written in the format it is stored in, so nothing is lost on the way out.
void TAxisBarEh::SaveToFileDialog() {
  TField* f = GetField();
  if (!f || f->IsNull()) return;
  const bool picture = GetBarType() == ctGraphicData;
  TPicture stored;
  std::unique_ptr<TSaveDialog> dialog(picture ? new TSavePictureDialog(nullptr) : new TSaveDialog(nullptr));
  dialog->SetOptions(dialog->GetOptions().Include(ofOverwritePrompt));
  if (picture) {
    LoadPictureFromFieldEh(f, &stored);
    TGraphic* graphic = stored.GetGraphic();
    if (!graphic || graphic->GetEmpty()) throw Exception(u"В поле нет рисунка, который можно сохранить.");
    dialog->SetTitle(GetGridLibLanguageConsts()->GetSavePictureEh());
    dialog->SetDefaultExt(GraphicExtension(graphic->ClassType()));
    dialog->SetFilter(GraphicFilter(graphic->ClassType()));
  }
  if (!dialog->Execute()) return;
  const String fileName = dialog->GetFileName();
  try {
    if (picture) {
      TMemoryStream data;
      stored.SaveToStream(&data);
      const auto* begin = static_cast<const Byte*>(data.Memory());
      WriteFileBytes(fileName, TBytes(begin, begin + data.GetSize()));
    } else if (IsBinaryBlob(f)) {
      WriteFileBytes(fileName, f->GetAsBytes());
    } else {
      const std::string text = StringToUtf8(f->GetAsString());
      WriteFileBytes(fileName, TBytes(text.begin(), text.end()));
    }
  } catch (const Exception& e) {
    throw Exception(u"Не удалось сохранить файл «" + fileName + u"».\n" + e.Message());
  }
}

void TCustomDBAxisGridEh::FormSystemPopupMenuForColumn(TAxisBarEh* bar, TPopupMenu* menu) {
  GetDBAxisGridEhCenter()->FormSystemPopupMenuForColumn(this, bar, menu);
}

void TCustomDBAxisGridEh::EditButtonDefaultAction(TAxisBarEh* bar, TControl* editControl,
                                                  TEditButtonEh* editButton, bool isMouseDown,
                                                  bool& handled) {
  GetDBAxisGridEhCenter()->EditButtonDefaultAction(this, bar, editControl, editButton, isMouseDown, handled);
}
