// Menus and actions: shortcuts and their names, the item tree, clicks, a main menu loaded with its
// form's resource (clicked, by shortcut, updated by its action), blocking popups and owner drawing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/classes/Streams.h"
#include "platform/controls/ActnList.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdActns.h"
#include "platform/controls/StdCtrls.h"
#include "platform/graphics/Graphics.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/controls/Later.h"

namespace {

// Exercises shortcuts, menu item trees and actions, first as bare objects and then through a form
// built from resource text. The form's handlers append to a log, and most of them record the
// sender too, so a test checks what ran, in which order and for which component. Main menu tests
// open a bar item, click inside it and pump messages before they read the log. Popup tests block
// inside the call that opens the menu, so the click or the close has to be scheduled on a timer
// beforehand.
class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override { InitTestApplication(); }
  // Runs even when a failed ASSERT has left the test body early, so a menu still open does not
  // stay open into the next test.
  void TearDown() override { CloseOpenMenus(); }
};

// ---- Shortcuts ----

TEST(ShortCutTest, NamesRoundTrip) {
  struct Case {
    Word key;
    TShiftState shift;
    const Char* text;
  };
  // The texts fix the order in which modifiers are written: Shift, then Ctrl, then Alt. Each row
  // must survive text to shortcut and back, so a row written as Ctrl+Shift would fail on
  // ShortCutToText.
  const Case cases[] = {
      {'S', {ssCtrl}, u"Ctrl+S"},           {VK_F5, {ssShift, ssCtrl}, u"Shift+Ctrl+F5"},
      {VK_INSERT, {ssShift}, u"Shift+Ins"}, {VK_DELETE, {}, u"Del"},
      {VK_RETURN, {ssAlt}, u"Alt+Enter"},   {VK_F12, {ssCtrl, ssAlt}, u"Ctrl+Alt+F12"},
      {'0', {ssCtrl}, u"Ctrl+0"},           {VK_ESCAPE, {}, u"Esc"},
      {VK_BACK, {ssAlt}, u"Alt+BkSp"},
  };
  for (const Case& c : cases) {
    TShortCut sc = ShortCut(c.key, c.shift);
    EXPECT_EQ(ShortCutToText(sc), c.text);
    // The failure message narrows only the first three characters of the text, so every row needs
    // a text of at least three; Del and Esc just reach that.
    EXPECT_EQ(TextToShortCut(c.text), sc) << std::string(c.text, c.text + 3);
    Word key = 0;
    TShiftState shift;
    ShortCutToKey(sc, key, shift);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(shift, c.shift);
  }
  // The key code sits in the low byte and Ctrl is the bit 0x4000, so Ctrl+S is 0x4053, or 16467.
  // The form resource below stores its shortcuts as these numbers.
  EXPECT_EQ(ShortCut('S', {ssCtrl}), 0x4000 + 'S');
  // Parsing is more lenient than writing: letter case and the order of the modifiers do not
  // matter.
  EXPECT_EQ(TextToShortCut(u"ctrl+shift+f5"), ShortCut(VK_F5, {ssShift, ssCtrl}));
  // Zero stands for no shortcut. An unknown key name and a modifier without a key both give it,
  // rather than a shortcut made of the modifier alone.
  EXPECT_EQ(TextToShortCut(u"Ctrl+Нечто"), 0);
  EXPECT_EQ(TextToShortCut(u"Ctrl+"), 0);
  // A key code wider than one byte would run into the modifier bits, so it is refused with 0.
  EXPECT_EQ(ShortCut(0x1234, {ssCtrl}), 0);
  EXPECT_EQ(ShortCutToText(0), u"");
}

// A single ampersand marks the hotkey letter and is stripped, while a doubled one is a literal
// ampersand and marks nothing. GetHotkey returns the letter in upper case, or 0 when the caption
// has none.
TEST(ShortCutTest, HotkeysOfCaptions) {
  EXPECT_EQ(StripHotkey(u"&Файл"), u"Файл");
  EXPECT_EQ(StripHotkey(u"Сохранить && выйти"), u"Сохранить & выйти");
  EXPECT_EQ(GetHotkey(u"&файл"), u'Ф');
  EXPECT_EQ(GetHotkey(u"A && B"), 0);
}

// ---- The item tree ----

TEST_F(MenusTest, ItemTreeAddsInsertsFindsAndRefusesBadIndexes) {
  TPopupMenu menu(nullptr);
  TMenuItem* root = menu.GetItems();
  auto* a = new TMenuItem(&menu);
  a->SetCaption(u"&Открыть");
  auto* b = new TMenuItem(&menu);
  b->SetCaption(u"Сохранить");
  auto* c = new TMenuItem(&menu);
  c->SetCaption(u"-");
  root->Add(a);
  root->Add(b);
  // Inserting at 1 pushes b back, so the order becomes a, c, b and b ends up with index 2.
  root->Insert(1, c);
  ASSERT_EQ(root->Count(), 3);
  EXPECT_EQ(root->Items(1), c);
  EXPECT_TRUE(c->IsLine());
  EXPECT_EQ(b->GetMenuIndex(), 2);
  // Find compares captions without the hotkey mark and without regard to case, so the plain
  // lower-case word finds the item whose caption starts with an ampersand and a capital.
  EXPECT_EQ(root->Find(u"открыть"), a);
  EXPECT_EQ(root->Find(u"Нет такого"), nullptr);
  EXPECT_EQ(a->GetParent(), root);
  EXPECT_EQ(a->GetParentMenu(), &menu);

  // An item that already has a parent cannot be added again, and adding the root below its own
  // child would close a loop in the tree.
  EXPECT_THROW(root->Add(a), EMenuError);
  EXPECT_THROW(a->Add(root), EMenuError);
  auto* orphan = new TMenuItem(&menu);
  // The valid indexes are 0 to 2 here, as the refused calls before this one left the count at 3.
  // Each bad index must raise and leave the tree as it was, since the steps below rely on those
  // three items.
  EXPECT_THROW(root->Insert(5, orphan), EMenuError);
  EXPECT_THROW(root->Delete(3), EMenuError);
  EXPECT_THROW(root->GetItem(-1), EMenuError);

  // The order goes from a, c, b to b, a, c. Taking c out then leaves b, a, which is why Delete(0)
  // below hits b.
  b->SetMenuIndex(0);
  EXPECT_EQ(root->IndexOf(b), 0);
  // Remove only unlinks the item: c is still alive and can be asked for its parent. Delete, used
  // below, frees the item as well.
  root->Remove(c);
  EXPECT_EQ(c->GetParent(), nullptr);
  EXPECT_EQ(root->Count(), 2);
  root->Delete(0);  // frees b
  EXPECT_EQ(root->Count(), 1);
  EXPECT_EQ(menu.FindComponent(u""), nullptr);
  root->Clear();
  EXPECT_EQ(root->Count(), 0);
  // A freed item leaves its parent.
  auto* d = new TMenuItem(&menu);
  root->Add(d);
  delete d;
  EXPECT_EQ(root->Count(), 0);
}

TEST_F(MenusTest, ClickRunsHandlerAutoChecksAndKeepsRadioGroups) {
  TPopupMenu menu(nullptr);
  std::vector<TMenuItem*> items;
  int clicks = 0;
  for (int i = 0; i < 3; ++i) {
    auto* item = new TMenuItem(&menu);
    // Radio items exclude one another only within a group, so the three share group index 1.
    // AutoCheck makes the click itself change the check mark.
    item->SetRadioItem(true);
    item->SetAutoCheck(true);
    item->SetGroupIndex(1);
    item->OnClick = TNotifyEvent([&clicks](TObject*) { ++clicks; });
    menu.GetItems()->Add(item);
    items.push_back(item);
  }
  items[0]->Click();
  items[2]->Click();
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(items[0]->GetChecked());
  EXPECT_TRUE(items[2]->GetChecked());
  // Clicking the checked radio item again keeps it checked.
  items[2]->Click();
  EXPECT_TRUE(items[2]->GetChecked());
  items[1]->SetEnabled(false);
  items[1]->Click();
  // The count is 3 because the repeated click on the checked radio item ran its handler too; the
  // click on the disabled item added nothing and did not move the check mark.
  EXPECT_EQ(clicks, 3);
  EXPECT_FALSE(items[1]->GetChecked());
  // A plain check item toggles.
  auto* check = new TMenuItem(&menu);
  check->SetAutoCheck(true);
  menu.GetItems()->Add(check);
  check->Click();
  check->Click();
  // Two clicks turn the mark on and off again, unlike a radio item, which a second click leaves
  // checked.
  EXPECT_FALSE(check->GetChecked());
}

// ---- A form with a main menu, a popup menu and an action list, from its form resource ----

const char kMenuFormText[] = R"(object MenuForm: TMenuForm
  Caption = 'Документы'
  ClientWidth = 300
  ClientHeight = 200
  Menu = MainMenu1
  object Edit1: TEdit
    Left = 8
    Top = 8
    Width = 200
  end
  object MainMenu1: TMainMenu
    object FileMenu: TMenuItem
      Caption = '&Файл'
      object OpenItem: TMenuItem
        Caption = '&Открыть'
        ShortCut = 16463
        OnClick = OpenClick
      end
      object N1: TMenuItem
        Caption = '-'
      end
      object SaveItem: TMenuItem
        Action = SaveAction
      end
    end
    object HelpItem: TMenuItem
      Caption = 'Справка'
      OnClick = HelpClick
    end
  end
  object PopupMenu1: TPopupMenu
    OnPopup = PopupShown
    object CopyItem: TMenuItem
      Caption = 'Копировать'
      OnClick = CopyClick
    end
    object PasteItem: TMenuItem
      Caption = 'Вставить'
      OnClick = PasteClick
    end
  end
  object ActionList1: TActionList
    object SaveAction: TAction
      Caption = 'Со&хранить'
      ShortCut = 16467
      OnExecute = SaveExecute
      OnUpdate = SaveUpdate
    end
  end
end
)";

class TMenuForm : public TForm {
  KIV_CLASS(TMenuForm, TForm)
 public:
  explicit TMenuForm(TComponent* owner) : TForm(owner) {}
  // The form resource names its event handlers by these strings, so a handler that is renamed or
  // added must be changed in both places.
  static void Published(TPropBuilder<TMenuForm>& p) {
    p.Method(u"OpenClick", &TMenuForm::OpenClick);
    p.Method(u"HelpClick", &TMenuForm::HelpClick);
    p.Method(u"CopyClick", &TMenuForm::CopyClick);
    p.Method(u"PasteClick", &TMenuForm::PasteClick);
    p.Method(u"PopupShown", &TMenuForm::PopupShown);
    p.Method(u"SaveExecute", &TMenuForm::SaveExecute);
    p.Method(u"SaveUpdate", &TMenuForm::SaveUpdate);
  }

  void OpenClick(TObject* sender) { Log(u"open", sender); }
  void HelpClick(TObject* sender) { Log(u"help", sender); }
  void CopyClick(TObject* sender) { Log(u"copy", sender); }
  void PasteClick(TObject* sender) { Log(u"paste", sender); }
  // Logs no sender, so after a popup the log is longer than the list of senders. Compare the two
  // by their last entries, not by index.
  void PopupShown(TObject*) { log.push_back(u"popup"); }
  // Run through the action the sender is the action, and the clicked client its component.
  void SaveExecute(TObject* sender) {
    // The action's component has to be read here, while the action runs: it is null again once the
    // click is over. If the sender is no action, it is logged as it is.
    auto* action = dynamic_cast<TBasicAction*>(sender);
    Log(u"save", action ? action->GetActionComponent() : sender);
  }
  // Copies the test's flag into the action, whose linked items and buttons then follow. A test
  // that changes canSave sees no effect until something runs the action's update.
  void SaveUpdate(TObject* sender) { static_cast<TAction*>(sender)->SetEnabled(canSave); }

  template <class T>
  T* Find(const String& name) {
    // The cast also checks the type: a component with the right name but of another class gives
    // null.
    return dynamic_cast<T*>(FindComponent(name));
  }

  std::vector<String> log;
  std::vector<TObject*> senders;
  bool canSave = true;

 private:
  void Log(const String& what, TObject* sender) {
    log.push_back(what);
    senders.push_back(sender);
  }
};

// Registers the form's text during static initialisation, ahead of the tests. The key is the name
// of the form class. The string is static because only a pointer to its bytes is handed over, and
// it must outlive this lambda.
const bool kMenuFormRegistered = [] {
  static const std::string text(kMenuFormText);
  RegisterResource(u"TMenuForm", reinterpret_cast<const Byte*>(text.data()), text.size());
  return true;
}();

std::unique_ptr<TMenuForm> ShowMenuForm() {
  // The unique_ptr deletes the form when the test body ends, which is before TearDown runs.
  // Pointers that Find returns are valid only as long as the test holds the form.
  std::unique_ptr<TMenuForm> form(NewForm<TMenuForm>(Application));
  form->Show();
  Application->ProcessMessages();
  return form;
}

TEST_F(MenusTest, FormResourceBuildsTheMenuTreeOwnedByTheForm) {
  auto form = ShowMenuForm();
  auto* menu = form->Find<TMainMenu>(u"MainMenu1");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(form->GetMenu(), menu);
  EXPECT_EQ(menu->GetForm(), form.get());
  TMenuItem* file = form->Find<TMenuItem>(u"FileMenu");
  ASSERT_NE(file, nullptr);
  // The items belong to the form, not to the menu they hang in, and that is what lets the form
  // find each of them by name.
  EXPECT_EQ(file->GetOwner(), form.get());
  EXPECT_EQ(menu->GetItems()->Count(), 2);
  ASSERT_EQ(file->Count(), 3);
  EXPECT_EQ(file->Items(0)->GetName(), u"OpenItem");
  // The resource stores 16463, which is 0x4000 for Ctrl plus 79 for the letter O.
  EXPECT_EQ(file->Items(0)->GetShortCut(), ShortCut('O', {ssCtrl}));
  EXPECT_TRUE(file->Items(1)->IsLine());
  // The action gives the item its caption and shortcut.
  TMenuItem* save = file->Items(2);
  // In the resource the item refers to an action declared further down, so the reference can only
  // be settled once the later object exists. The item has no caption or shortcut of its own there.
  EXPECT_EQ(save->GetAction(), form->Find<TAction>(u"SaveAction"));
  EXPECT_EQ(save->GetCaption(), u"Со&хранить");
  EXPECT_EQ(save->GetShortCut(), ShortCut('S', {ssCtrl}));
  EXPECT_GT(menu->GetMenuBarHeight(), 0);
}

TEST_F(MenusTest, MenuBarClickReachesTheHandler) {
  auto form = ShowMenuForm();
  TMenuItem* file = form->Find<TMenuItem>(u"FileMenu");
  ASSERT_TRUE(OpenMenuBarItem(file));
  EXPECT_EQ(OpenMenuItem(), file);
  ASSERT_TRUE(ClickOpenMenuItem(form->Find<TMenuItem>(u"OpenItem")));
  // Messages are pumped before the log is read, since a click in an open menu may run its handler
  // only after the menu has closed.
  Application->ProcessMessages();
  EXPECT_EQ(form->log, std::vector<String>{u"open"});
  EXPECT_EQ(form->senders.back(), form->Find<TMenuItem>(u"OpenItem"));
  EXPECT_EQ(OpenMenuItem(), nullptr);
  // A top-level item without sub-items is clicked on the bar itself.
  ASSERT_TRUE(OpenMenuBarItem(form->Find<TMenuItem>(u"HelpItem")));
  EXPECT_EQ(form->log.back(), u"help");
}

TEST_F(MenusTest, ShortcutsReachTheMenuAndTheActionFromTheForm) {
  auto form = ShowMenuForm();
  auto* edit = form->Find<TEdit>(u"Edit1");
  edit->SetFocus();
  // The key is sent to the edit, not to the form, to show that the form's menu gets to see
  // shortcuts while a child control has the focus.
  SendKey(edit, 'O', {ssCtrl});
  ProcessPendingEvents();
  EXPECT_EQ(form->log, std::vector<String>{u"open"});
  SendKey(edit, 'S', {ssCtrl});
  ProcessPendingEvents();
  ASSERT_EQ(form->log.size(), 2u);
  EXPECT_EQ(form->log.back(), u"save");
  // The action ran for the menu item.
  EXPECT_EQ(form->senders.back(), form->Find<TMenuItem>(u"SaveItem"));
  // A key without a shortcut goes on to the control.
  SendKey(edit, 'Q', {});
  ProcessPendingEvents();
  // The log must stay at two entries while the letter arrives in the edit, so the key was neither
  // taken for a shortcut nor swallowed.
  EXPECT_EQ(form->log.size(), 2u);
  EXPECT_EQ(edit->GetText(), u"q");
}

TEST_F(MenusTest, ActionUpdateDisablesItsMenuItemAndItsShortcut) {
  auto form = ShowMenuForm();
  TMenuItem* save = form->Find<TMenuItem>(u"SaveItem");
  form->canSave = false;
  // Opening the menu updates its items' actions.
  ASSERT_TRUE(OpenMenuBarItem(form->Find<TMenuItem>(u"FileMenu")));
  EXPECT_FALSE(save->GetEnabled());
  EXPECT_FALSE(form->Find<TAction>(u"SaveAction")->GetEnabled());
  // The call reports true for the disabled item as well, so its result says nothing about whether
  // a handler ran; the empty log below does.
  EXPECT_TRUE(ClickOpenMenuItem(save));
  Application->ProcessMessages();
  CloseOpenMenus();
  EXPECT_TRUE(form->log.empty());
  // The shortcut of a disabled action does nothing either; once allowed it runs.
  EXPECT_FALSE(form->GetMenu()->IsShortCut(ShortCut('S', {ssCtrl})));
  form->canSave = true;
  // IsShortCut does more than test: it updates the action first, so the new canSave counts at
  // once, and then runs the item. That is why the log holds an entry without any click.
  EXPECT_TRUE(form->GetMenu()->IsShortCut(ShortCut('S', {ssCtrl})));
  EXPECT_TRUE(save->GetEnabled());
  EXPECT_EQ(form->log, std::vector<String>{u"save"});
}

TEST_F(MenusTest, LinkedControlTakesTheActionAndFollowsItsUpdateWhenIdle) {
  auto form = ShowMenuForm();
  auto* action = form->Find<TAction>(u"SaveAction");
  auto* button = new TButton(form.get());
  button->SetParent(form.get());
  button->SetBounds(8, 40, 90, 25);
  button->SetAction(action);
  EXPECT_EQ(button->GetCaption(), u"Со&хранить");
  // The button takes over the action's own handler, yet its click still goes through the action:
  // the sender logged below is the button, read from the action's component.
  EXPECT_TRUE(button->OnClick == action->OnExecute);
  // The update runs when the loop is idle.
  form->canSave = false;
  // Waits for the action and the button together, because the update comes from the idle loop and
  // no call here triggers it directly.
  EXPECT_TRUE(ProcessEventsUntil([&] { return !action->GetEnabled() && !button->GetEnabled(); }));
  EXPECT_FALSE(action->GetEnabled());
  EXPECT_FALSE(button->GetEnabled());
  form->canSave = true;
  EXPECT_TRUE(ProcessEventsUntil([&] { return button->GetEnabled(); }));
  EXPECT_TRUE(button->GetEnabled());
  button->Click();
  EXPECT_EQ(form->log, std::vector<String>{u"save"});
  EXPECT_EQ(form->senders.back(), button);
}

TEST_F(MenusTest, ActionStateFollowsToItemsUntilTheItemIsChangedItself) {
  TForm owner(nullptr, 0);
  TAction action(nullptr);
  action.SetCaption(u"Печать");
  TPopupMenu menu(nullptr);
  auto* item = new TMenuItem(&menu);
  menu.GetItems()->Add(item);
  // Linking copies the action's current state into the item, and later changes to the action are
  // passed on, property by property, until the item gets a value of its own.
  item->SetAction(&action);
  EXPECT_EQ(item->GetCaption(), u"Печать");
  action.SetCaption(u"Печать...");
  action.SetChecked(true);
  action.SetShortCut(ShortCut('P', {ssCtrl}));
  action.SetVisible(false);
  EXPECT_EQ(item->GetCaption(), u"Печать...");
  EXPECT_TRUE(item->GetChecked());
  EXPECT_EQ(item->GetShortCut(), ShortCut('P', {ssCtrl}));
  EXPECT_FALSE(item->GetVisible());
  // An item's own caption is no longer the action's.
  item->SetCaption(u"Своё");
  action.SetCaption(u"Другое");
  // Only the caption is cut loose. The click below still runs the action, so the item stays
  // linked.
  EXPECT_EQ(item->GetCaption(), u"Своё");
  // Clicking runs the action with the item as its component.
  TComponent* component = nullptr;
  action.SetOnExecute(
      TNotifyEvent([&](TObject* s) { component = static_cast<TBasicAction*>(s)->GetActionComponent(); }));
  // The handler was set after the link was made, and the item's OnClick follows it just as the
  // caption did.
  EXPECT_TRUE(item->OnClick == action.OnExecute);
  item->Click();
  EXPECT_EQ(component, item);
  EXPECT_EQ(action.GetActionComponent(), nullptr);
}

TEST_F(MenusTest, FreedActionLeavesItsClients) {
  TPopupMenu menu(nullptr);
  auto* item = new TMenuItem(&menu);
  menu.GetItems()->Add(item);
  {
    // The inner scope frees the action while the item lives on, the reverse of the usual order.
    // The item has to drop its pointer, or the click below would reach a destroyed object.
    TAction action(nullptr);
    item->SetAction(&action);
    ASSERT_EQ(item->GetAction(), &action);
  }
  EXPECT_EQ(item->GetAction(), nullptr);
  item->Click();
}

TEST_F(MenusTest, ActionWithoutHandlerDisablesItselfAndListHandlesFirst) {
  TActionList list(nullptr);
  TAction lonely(nullptr);
  lonely.SetActionList(&list);
  // With no handler on the action or its list, the update finds nothing to run, reports false and
  // disables the action.
  EXPECT_FALSE(lonely.Update());
  EXPECT_FALSE(lonely.GetEnabled());
  EXPECT_FALSE(lonely.Execute());

  TAction handled(nullptr);
  handled.SetActionList(&list);
  int ran = 0;
  handled.OnExecute = TNotifyEvent([&](TObject*) { ++ran; });
  // The list is asked before the action. Setting done ends the search, so Execute reports true
  // although the action's own handler never ran.
  list.OnExecute = TActionEvent([](TBasicAction*, bool& done) { done = true; });
  EXPECT_TRUE(handled.Execute());
  EXPECT_EQ(ran, 0);
  list.OnExecute = nullptr;
  EXPECT_TRUE(handled.Execute());
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(list.GetActionCount(), 2);
  // Indexes follow the order in which the actions joined the list: lonely has 0 and handled has 1.
  EXPECT_EQ(handled.GetIndex(), 1);
}

TEST_F(MenusTest, PopupBlocksUntilClosedAndRunsTheClickedItem) {
  auto form = ShowMenuForm();
  auto* popup = form->Find<TPopupMenu>(u"PopupMenu1");
  TMenuItem* paste = form->Find<TMenuItem>(u"PasteItem");
  bool wasOpen = false;
  bool handlerRanWhileOpen = false;
  // Has to exist before Popup is called, because Popup does not return until the menu closes and
  // only its nested loop can fire this timer.
  TLater click([&] {
    wasOpen = popup->IsOpen();
    ClickOpenMenuItem(paste);
    // Taken straight after the click, still inside the timer: an ordinary item's handler is
    // expected to wait until the menu has closed.
    handlerRanWhileOpen = !form->log.empty() && form->log.back() == u"paste";
  });
  popup->Popup(100, 100);
  EXPECT_TRUE(wasOpen);
  EXPECT_FALSE(handlerRanWhileOpen);
  EXPECT_FALSE(popup->IsOpen());
  // OnPopup comes first, before the menu opens, and the clicked item's handler has finished by the
  // time Popup returns.
  EXPECT_EQ(form->log, (std::vector<String>{u"popup", u"paste"}));
  EXPECT_EQ(popup->GetPopupPoint(), TPoint(100, 100));
}

TEST_F(MenusTest, PopupClosedWithoutAClickRunsNothing) {
  auto form = ShowMenuForm();
  auto* popup = form->Find<TPopupMenu>(u"PopupMenu1");
  TLater close([] { CloseOpenMenus(); });
  popup->Popup(10, 10);
  EXPECT_EQ(form->log, std::vector<String>{u"popup"});
}

TEST_F(MenusTest, ContextMenuOfAControlPopsItsPopupMenuUp) {
  auto form = ShowMenuForm();
  auto* edit = form->Find<TEdit>(u"Edit1");
  auto* popup = form->Find<TPopupMenu>(u"PopupMenu1");
  edit->SetPopupMenu(popup);
  TPoint at = edit->ClientToScreen(TPoint(5, 5));
  TLater click([&] { ClickOpenMenuItem(form->Find<TMenuItem>(u"CopyItem")); });
  // The message carries screen coordinates, X in the low word and Y in the high word, hence the
  // conversion above and the casts to 16 bits. The call returns only after the menu has closed.
  edit->Perform(WM_CONTEXTMENU, 0, MAKELPARAM(static_cast<Word>(at.X), static_cast<Word>(at.Y)));
  EXPECT_EQ(popup->GetPopupComponent(), edit);
  EXPECT_EQ(form->log, (std::vector<String>{u"popup", u"copy"}));
  // Without AutoPopup the menu stays shut.
  popup->SetAutoPopup(false);
  edit->Perform(WM_CONTEXTMENU, 0, MAKELPARAM(static_cast<Word>(at.X), static_cast<Word>(at.Y)));
  // Still the two entries from the first message. The timer switched itself off after firing once,
  // so it clicks nothing here.
  EXPECT_EQ(form->log.size(), 2u);
}

// An item of the grid library's kind: its click leaves the menu open.
class TStayOpenItem : public TMenuItem {
 public:
  using TMenuItem::TMenuItem;
  bool ClosesMenuOnClick() const override { return false; }
};

TEST_F(MenusTest, ItemThatKeepsTheMenuOpenRunsAtOnceAndLeavesItOpen) {
  TPopupMenu popup(nullptr);
  auto* stay = new TStayOpenItem(&popup);
  stay->SetCaption(u"Показывать итоги");
  stay->SetAutoCheck(true);
  auto* plain = new TMenuItem(&popup);
  plain->SetCaption(u"Закрыть");
  popup.GetItems()->Add({stay, plain});
  int clicks = 0;
  stay->OnClick = TNotifyEvent([&](TObject*) { ++clicks; });
  bool openAfterFirst = false;
  // The last click, on the plain item, is what closes the menu and lets Popup return. The open
  // state is read after both clicks on the other item.
  TLater act([&] {
    ClickOpenMenuItem(stay);
    ClickOpenMenuItem(stay);
    openAfterFirst = popup.IsOpen();
    ClickOpenMenuItem(plain);
  });
  popup.Popup(20, 20);
  EXPECT_TRUE(openAfterFirst);
  EXPECT_EQ(clicks, 2);
  // Two clicks on an AutoCheck item cancel out, so an unchecked item together with a count of 2
  // shows that each click took full effect.
  EXPECT_FALSE(stay->GetChecked());
  EXPECT_FALSE(popup.IsOpen());
}

TEST_F(MenusTest, OwnerDrawnItemsAreMeasuredAndPaintedThroughTheCanvas) {
  TPopupMenu popup(nullptr);
  popup.SetOwnerDraw(true);
  auto* item = new TMenuItem(&popup);
  item->SetCaption(u"Цвет");
  popup.GetItems()->Add(item);
  int measured = 0;
  std::vector<TRect> painted;
  // The size given here comes back in the paint rectangle: the height is exactly 40, while the
  // width may be larger than 150, as the menu can add room.
  item->OnMeasureItem = TMenuMeasureItemEvent([&](TObject*, TCanvas*, Integer& w, Integer& h) {
    ++measured;
    w = 150;
    h = 40;
  });
  item->OnAdvancedDrawItem =
      TAdvancedMenuDrawItemEvent([&](TObject*, TCanvas* canvas, const TRect& r, TOwnerDrawState) {
        canvas->GetBrush()->SetColor(clRed);
        canvas->FillRect(r);
        painted.push_back(r);
      });
  // Closed once painted (or after a few seconds, so a fault cannot hang the test).
  TTimer poll(nullptr);
  int ticks = 0;
  poll.SetInterval(20);
  poll.OnTimer = TNotifyEvent([&](TObject*) {
    // Ticks are counted only while nothing has been painted. At 20 ms each, the 251st tick closes
    // the menu after about five seconds, and the check on painted below then fails instead of
    // Popup blocking for good.
    if (!painted.empty() || ++ticks > 250) CloseOpenMenus();
  });
  popup.Popup(30, 30);
  poll.SetEnabled(false);
  EXPECT_GT(measured, 0);
  ASSERT_FALSE(painted.empty());
  EXPECT_EQ(painted.back().Height(), 40);
  EXPECT_GE(painted.back().Width(), 150);
}

TEST_F(MenusTest, EditActionsWorkOnTheFocusedEdit) {
  auto form = ShowMenuForm();
  auto* edit = form->Find<TEdit>(u"Edit1");
  edit->SetText(u"Накладная 15");
  edit->SetFocus();
  Application->ProcessMessages();
  ASSERT_TRUE(edit->Focused());
  // None of these actions is given a control, so each looks for the focused edit when it is
  // updated or executed. That is why the focus is asserted first.
  TEditCopy copy(nullptr);
  TEditCut cut(nullptr);
  TEditPaste paste(nullptr);
  TEditSelectAll selectAll(nullptr);
  TEditDelete del(nullptr);
  TEditUndo undo(nullptr);

  edit->SetSelStart(0);
  edit->SetSelLength(0);
  copy.Update();
  EXPECT_FALSE(copy.GetEnabled());
  selectAll.Update();
  EXPECT_TRUE(selectAll.GetEnabled());
  EXPECT_TRUE(selectAll.Execute());
  // The text has 12 characters: nine letters, a space and two digits. Position 10, used for the
  // cut below, is therefore where the digits start.
  EXPECT_EQ(edit->GetSelLength(), 12);

  copy.Update();
  EXPECT_TRUE(copy.GetEnabled());
  EXPECT_TRUE(copy.Execute());
  EXPECT_EQ(Clipboard()->GetAsText(), u"Накладная 15");

  edit->SetSelStart(10);
  edit->SetSelLength(2);
  EXPECT_TRUE(cut.Execute());
  EXPECT_EQ(edit->GetText(), u"Накладная ");
  EXPECT_EQ(Clipboard()->GetAsText(), u"15");
  paste.Update();
  EXPECT_TRUE(paste.GetEnabled());
  EXPECT_TRUE(paste.Execute());
  // Each paste leaves the caret behind the inserted text, so the second one appends and the text
  // ends in 1515.
  EXPECT_TRUE(paste.Execute());
  EXPECT_EQ(edit->GetText(), u"Накладная 1515");

  edit->SetSelStart(0);
  edit->SetSelLength(10);
  EXPECT_TRUE(del.Execute());
  EXPECT_EQ(edit->GetText(), u"1515");

  undo.Update();
  EXPECT_TRUE(undo.GetEnabled());
  EXPECT_TRUE(undo.Execute());
  EXPECT_EQ(edit->GetText(), u"Накладная 1515");

  // The clipboard still holds text, so it is the read-only state alone that disables pasting.
  edit->SetReadOnly(true);
  paste.Update();
  EXPECT_FALSE(paste.GetEnabled());
  edit->SetReadOnly(false);

  // Not focused: the action finds no target.
  TEditCopy bound(nullptr);
  // A local object that the form also owns. It is declared after the form, so it is destroyed
  // first and leaves its owner before the form frees its components.
  TEdit other(form.get());
  other.SetParent(form.get());
  // An action tied to a control works on that control wherever the focus is, so Execute succeeds
  // here and copies from the second edit.
  bound.SetControl(&other);
  other.SetText(u"другой");
  other.SelectAll();
  EXPECT_TRUE(bound.Execute());
  EXPECT_EQ(Clipboard()->GetAsText(), u"другой");
}

}  // namespace
