#pragma once

#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/testing/TestSupport.h"

// A form with an edit and a default button that counts its clicks (and, for a dialog, closes it): the
// button a held key's repeats must not press. The test deletes the form.
struct TKeyForm {
  TForm* form = nullptr;
  TEdit* edit = nullptr;
  int clicks = 0;

  void Make(int left, bool closes = false) {
    form = new TForm(nullptr, 0);
    form->AfterConstruction();
    form->SetBounds(left, 20, 240, 120);
    edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 200, 24);
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(10, 50, 90, 26);
    button->SetDefault(true);
    button->OnClick = TNotifyEvent([this, closes](TObject*) {
      ++clicks;
      if (closes) form->SetModalResult(mrOk);
    });
  }
  // Shown, its edit focused.
  void Focus() {
    form->Show();
    form->SetFocusedControl(edit);
    ProcessPendingEvents();
  }
};
