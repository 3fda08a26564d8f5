// Every text of every form whole in the fonts the program draws it with: captions, labels, buttons, check
// boxes, group and radio captions, grid column titles and the items of drop-down lists measured against
// the room their control gives them, group captions clear of their frame's edge, every control inside
// its parent's client area, and every form on a 1280x1024 desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/DbAccess.h"
#include "app/Unit1.h"
#include "app/Unit23.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Utf.h"
#include "production/Unit15.h"
#include "reportlib/engine/QRBasePanel.h"
#include "reportlib/engine/QRPrintable.h"
#include "stock/Unit16.h"
#include "stock/Unit17.h"
#include "stock/Unit20.h"
#include "stock/Unit21.h"
#include "stock/Unit25.h"
#include "stock/Unit71.h"
#include "tests/app/AppFixture.h"

namespace {

// The desktop a user has, and what the window manager's frame takes of it.
constexpr Integer kScreenWidth = 1280, kScreenHeight = 1024;
constexpr Integer kFrameWidth = 2 * 4, kFrameHeight = 28 + 4;
// The room a control's own drawing keeps beside its text: a push button's frame and margins, a check
// box's or radio button's box and gap, a group box's inset of its caption, a grid title's margins.
constexpr Integer kButtonMargins = 2 * 4, kCheckMark = 13 + 6, kGroupInset = 2 * 8, kTitleMargins = 2 * 2;
// The title bar: the window manager's bold sans face; its icon, close (and, where the form has them,
// minimise and maximise) buttons and the gaps between them.
constexpr Integer kTitleButton = 22, kTitleGaps = 12;
// A grid's row indicator and its vertical scroll bar.
constexpr Integer kIndicator = 12, kScrollBar = 17;
// A dropped list's margins round an item's text; the least room above a group's caption.
constexpr Integer kItemMargins = 2 * 4, kCaptionGap = 3;

struct Offender {
  std::string where;
  std::string text;
  Integer need;
  Integer room;
};

class TextMeter {
 public:
  TextMeter() : bitmap_(new TBitmap) { bitmap_->SetSize(8, 8); }
  Integer Width(TFont* font, const String& text) {
    TCanvas* canvas = bitmap_->GetCanvas();
    canvas->GetFont()->Assign(font);
    return canvas->TextWidth(text);
  }
  Integer LineHeight(TFont* font) {
    TCanvas* canvas = bitmap_->GetCanvas();
    canvas->GetFont()->Assign(font);
    return canvas->TextHeight(u"Ay");
  }
  // Lines the text breaks into at spaces within width; a word wider than width counts as too wide.
  Integer WrappedLines(TFont* font, const String& text, Integer width, Integer& widest) {
    Integer lines = 0;
    widest = 0;
    String line;
    size_t at = 0;
    while (at < text.size()) {
      const size_t space = std::min(text.find(u' ', at), text.size());
      const String word = text.substr(at, space - at);
      at = space + 1;
      if (word.empty()) continue;
      const String tried = line.empty() ? word : line + u" " + word;
      if (!line.empty() && Width(font, tried) > width) {
        widest = std::max(widest, Width(font, line));
        ++lines;
        line = word;
      } else {
        line = tried;
      }
    }
    if (!line.empty()) {
      widest = std::max(widest, Width(font, line));
      ++lines;
    }
    return lines;
  }

 private:
  std::unique_ptr<TBitmap> bitmap_;
};

// The caption as it is drawn: "&&" shows one ampersand, a single one underlines the next letter.
String Shown(const String& caption) {
  String shown;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

std::string Name(TComponent* component) {
  return StringToUtf8(component->GetName().empty() ? String(u"(" + component->ClassName() + u")")
                                                   : component->GetName());
}

class TextFitTest : public AppTest {
 protected:
  void Check(TCustomForm* form) {
    form_ = form;
    CheckForm();
    for (Integer i = 0; i < form->GetComponentCount(); ++i) {
      auto* control = dynamic_cast<TControl*>(form->GetComponent(i));
      // A report layout's bands and printables are laid out in millimetres on paper, not on the screen.
      if (control && !dynamic_cast<TQRBasePanel*>(control) && !dynamic_cast<TQRPrintable*>(control))
        CheckControl(control);
    }
  }

  void Fail(const std::string& what, const String& text, Integer need, Integer room) {
    offenders_.push_back({Name(form_) + "." + what, StringToUtf8(text), need, room});
  }

  void CheckForm() {
    if (form_->GetClientWidth() + kFrameWidth > kScreenWidth ||
        form_->GetClientHeight() + kFrameHeight > kScreenHeight)
      Fail("(size)",
           Utf8ToString(std::to_string(form_->GetClientWidth()) + "x" +
                        std::to_string(form_->GetClientHeight())),
           form_->GetClientWidth() + kFrameWidth, kScreenWidth);
    auto* asForm = dynamic_cast<TForm*>(form_);
    if (!asForm || form_->GetCaption().empty()) return;
    TFont title;
    title.SetName(u"DejaVu Sans");
    title.SetHeight(-11);
    title.SetStyle(TFontStyles() << fsBold);
    const TBorderIcons icons = asForm->GetBorderIcons();
    const bool sizeable = asForm->GetBorderStyle() == bsSizeable || asForm->GetBorderStyle() == bsSizeToolWin;
    Integer buttons = 2;  // the icon and the close button
    if (icons.Contains(biMinimize) || sizeable) ++buttons;
    if (icons.Contains(biMaximize) || sizeable) ++buttons;
    const Integer room = form_->GetClientWidth() + kFrameWidth - buttons * kTitleButton - kTitleGaps;
    const Integer need = meter_.Width(&title, form_->GetCaption());
    if (need > room) Fail("(caption)", form_->GetCaption(), need, room);
  }

  // The room right of a control in its parent: up to the parent's client edge or to the nearest windowed
  // sibling beside it, which would cover the text.
  static Integer RoomRight(TControl* control) {
    TWinControl* parent = control->GetParent();
    Integer right = parent->GetClientWidth();
    const TRect own = control->GetBoundsRect();
    for (Integer i = 0; i < parent->GetControlCount(); ++i) {
      TControl* other = parent->GetControl(i);
      if (other == control || !other->GetVisible() || !dynamic_cast<TWinControl*>(other)) continue;
      const TRect r = other->GetBoundsRect();
      if (r.Left >= own.Left && r.Top < own.Bottom && r.Bottom > own.Top) right = std::min(right, r.Left);
    }
    return right - control->GetLeft();
  }

  // The frame a parent draws inside its client area: a panel's bevels, a group box's line.
  static Integer Frame(TWinControl* parent) {
    if (dynamic_cast<TCustomPanel*>(parent))
      return parent->GetBorderWidth() + (parent->GetBevelOuter() != bvNone ? parent->GetBevelWidth() : 0) +
             (parent->GetBevelInner() != bvNone ? parent->GetBevelWidth() : 0);
    if (dynamic_cast<TCustomGroupBox*>(parent)) return 2;
    return 0;
  }

  void CheckInParent(TControl* control) {
    TWinControl* parent = control->GetParent();
    if (!parent || control->GetAlign() != alNone) return;
    const TRect r = control->GetBoundsRect();
    const Integer frame = Frame(parent);
    const Integer width = parent->GetClientWidth() - frame, height = parent->GetClientHeight() - frame;
    if (r.Right > width || r.Bottom > height || r.Left < 0 || r.Top < 0)
      Fail(Name(control) + " (beyond " + Name(parent) + ")",
           Utf8ToString(std::to_string(r.Left) + "," + std::to_string(r.Top) + "-" + std::to_string(r.Right) +
                        "," + std::to_string(r.Bottom)),
           r.Right, width);
  }

  void CheckControl(TControl* control) {
    if (!control->GetParent()) return;
    CheckInParent(control);
    const String caption = Shown(control->GetCaption());
    if (auto* label = dynamic_cast<TCustomLabel*>(control)) {
      if (caption.empty()) return;
      if (label->GetWordWrap()) {
        Integer widest = 0;
        const Integer lines = meter_.WrappedLines(label->GetFont(), caption, label->GetWidth(), widest);
        const Integer need = lines * meter_.LineHeight(label->GetFont());
        if (need > label->GetHeight() || widest > label->GetWidth())
          Fail(Name(label) + " (lines)", caption, need, label->GetHeight());
        return;
      }
      Integer room = RoomRight(label);
      if (!label->GetAutoSize() && label->GetAlign() == alNone) room = std::min(room, label->GetWidth());
      if (label->GetAlign() != alNone) room = label->GetWidth();
      const Integer need = meter_.Width(label->GetFont(), caption);
      if (need > room) Fail(Name(label), caption, need, room);
    } else if (dynamic_cast<TButton*>(control) || dynamic_cast<TSpeedButton*>(control)) {
      if (caption.empty()) return;
      const Integer need = meter_.Width(control->GetFont(), caption);
      if (need > control->GetWidth() - kButtonMargins)
        Fail(Name(control), caption, need, control->GetWidth() - kButtonMargins);
    } else if (dynamic_cast<TCustomCheckBox*>(control) || dynamic_cast<TRadioButton*>(control)) {
      const Integer need = meter_.Width(control->GetFont(), caption);
      const Integer room = std::min(control->GetWidth(), RoomRight(control)) - kCheckMark;
      if (need > room) Fail(Name(control), caption, need, room);
    } else if (auto* group = dynamic_cast<TCustomGroupBox*>(control)) {
      const Integer need = meter_.Width(group->GetFont(), caption);
      if (need > group->GetWidth() - kGroupInset)
        Fail(Name(group), caption, need, group->GetWidth() - kGroupInset);
      // The caption is drawn from the group's top: at its parent's top edge it touches the frame there.
      if (!caption.empty() && group->GetTop() - Frame(group->GetParent()) < kCaptionGap)
        Fail(Name(group) + " (caption at its frame's edge)", caption, kCaptionGap,
             group->GetTop() - Frame(group->GetParent()));
      if (auto* radios = dynamic_cast<TCustomRadioGroup*>(group)) {
        const Integer columns = std::max<Integer>(1, radios->GetColumns());
        const Integer room = (radios->GetWidth() - kGroupInset) / columns - kCheckMark;
        for (int i = 0; i < radios->GetItems()->GetCount(); ++i) {
          const String item = Shown(radios->GetItems()->Get(i));
          const Integer itemNeed = meter_.Width(radios->GetFont(), item);
          if (itemNeed > room) Fail(Name(radios) + "[" + std::to_string(i) + "]", item, itemNeed, room);
        }
      }
    } else if (auto* lookup = dynamic_cast<TDBLookupComboBox*>(control)) {
      // The rows of an open list as its dropped list shows them, in the box's font beside the list's
      // scroll bar, and as the closed box shows the one chosen.
      TDataSource* source = lookup->GetListSource();
      TDataSet* list = source ? source->GetDataSet() : nullptr;
      TField* field = list && list->GetActive() ? list->FindField(lookup->GetListField()) : nullptr;
      if (!field) return;
      const Integer listRoom =
          std::max(lookup->GetWidth(), lookup->GetDropDownWidth()) - kScrollBar - kItemMargins;
      // The row chosen shows in the closed box beside its button.
      const Integer boxRoom = lookup->GetWidth() - kScrollBar - kItemMargins;
      for (list->First(); !list->GetEof(); list->Next()) {
        const String item = field->GetAsString();
        const Integer itemNeed = meter_.Width(lookup->GetFont(), item);
        if (itemNeed > listRoom) Fail(Name(lookup) + " (list row)", item, itemNeed, listRoom);
        if (itemNeed > boxRoom) Fail(Name(lookup) + " (row chosen)", item, itemNeed, boxRoom);
      }
    } else if (auto* combo = dynamic_cast<TCustomComboBox*>(control)) {
      const Integer room = combo->GetWidth() - kScrollBar - kItemMargins;
      for (int i = 0; i < combo->GetItems()->GetCount(); ++i) {
        const String item = combo->GetItems()->Get(i);
        const Integer itemNeed = meter_.Width(combo->GetFont(), item);
        if (itemNeed > room) Fail(Name(combo) + "[" + std::to_string(i) + "]", item, itemNeed, room);
      }
    } else if (auto* panel = dynamic_cast<TCustomPanel*>(control)) {
      const Integer need = meter_.Width(panel->GetFont(), caption);
      if (!caption.empty() && need > panel->GetWidth() - kButtonMargins)
        Fail(Name(panel), caption, need, panel->GetWidth() - kButtonMargins);
    } else if (auto* grid = dynamic_cast<TDBGridEh*>(control)) {
      // The columns stand side by side within the grid beside its vertical scroll bar: a column past the
      // edge shows a title cut to its first letter ("Ц" of "Цена") until the user scrolls sideways.
      if (!grid->GetAutoFitColWidths()) {
        Integer need = grid->GetDBOptions().Contains(dgIndicator) ? kIndicator : 0;
        for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i)
          if (grid->GetColumns()->GetColumn(i)->GetVisible())
            need += grid->GetColumns()->GetColumn(i)->GetWidth() +
                    (grid->GetDBOptions().Contains(dgColLines) ? 1 : 0);
        const Integer room = grid->GetClientWidth() - kScrollBar;
        if (need > room) Fail(Name(grid) + " (columns beyond the grid)", u"", need, room);
      }
      for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i) {
        TColumnEh* column = grid->GetColumns()->GetColumn(i);
        if (!column->GetVisible()) continue;
        const String title = column->GetTitle()->GetCaption();
        const Integer need = meter_.Width(column->GetTitle()->GetFont(), title);
        if (need > column->GetWidth() - kTitleMargins)
          Fail(Name(grid) + "." + StringToUtf8(column->GetFieldName()), title, need,
               column->GetWidth() - kTitleMargins);
        // A value wider than its column (a mass of 99999999999) ends in an ellipsis, and its hint shows
        // it whole: cut digits must not pass for a smaller number.
        if (!column->GetFieldName().empty() && (!column->GetEndEllipsis() || !column->GetToolTips()))
          Fail(Name(grid) + "." + StringToUtf8(column->GetFieldName()) + " (cut values unmarked)", title, 0,
               0);
      }
    } else if (auto* grid = dynamic_cast<TDBGrid*>(control)) {
      // The platform grid's client area ends at its scroll bar already; a grid on a page not yet shown has
      // none to measure.
      Integer columns = grid->GetOptions().Contains(dgIndicator) ? kIndicator : 0;
      for (int i = 0; i < grid->GetColumns()->GetCount(); ++i)
        if (grid->GetColumns()->GetItem(i)->GetVisible())
          columns +=
              grid->GetColumns()->GetItem(i)->GetWidth() + (grid->GetOptions().Contains(dgColLines) ? 1 : 0);
      if (grid->GetClientWidth() > 0 && columns > grid->GetClientWidth())
        Fail(Name(grid) + " (columns beyond the grid)", u"", columns, grid->GetClientWidth());
      for (int i = 0; i < grid->GetColumns()->GetCount(); ++i) {
        TColumn* column = grid->GetColumns()->GetItem(i);
        if (!column->GetVisible()) continue;
        const String title = column->GetTitle()->GetCaption();
        const Integer need = meter_.Width(column->GetTitle()->GetFont(), title);
        if (need > column->GetWidth() - kTitleMargins)
          Fail(Name(grid) + "." + StringToUtf8(column->GetFieldName()), title, need,
               column->GetWidth() - kTitleMargins);
      }
    }
  }

  TextMeter meter_;
  TCustomForm* form_ = nullptr;
  std::vector<Offender> offenders_;
};

TEST_F(TextFitTest, EveryTextOfEveryFormFitsItsControl) {
  // The server as a user's command line names it; the test logs nobody in, so its port is not needed.
  SetArguments({"localhost", database_});
  CreateForms();
  // The login form's caption carries the build stamp once it is activated.
  Form23->FormActivate(nullptr);
  ReportForm15();
  ReportForm16();
  ReportForm17();
  ReportForm20();
  ReportForm21();
  ReportForm25();
  // The shipment quantity form's warehouse list with the demo's product 14 in colour 6 in it.
  OpenWith(Form71->stock, {{u"id_ii", 14}, {u"id_ral", 6}});
  int forms = 0;
  for (Integer i = 0; i < Application->GetComponentCount(); ++i)
    if (auto* form = dynamic_cast<TCustomForm*>(Application->GetComponent(i))) {
      Check(form);
      ++forms;
    }
  // Every screen of the three folders: a form missed would be measured by nobody.
  EXPECT_GE(forms, 77);
  std::string report;
  for (const Offender& o : offenders_)
    report += o.where + ": \"" + o.text + "\" needs " + std::to_string(o.need) + " px, has " +
              std::to_string(o.room) + "\n";
  EXPECT_TRUE(offenders_.empty()) << offenders_.size() << " texts do not fit:\n" << report;
}

}  // namespace
