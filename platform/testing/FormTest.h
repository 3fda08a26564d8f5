// The fixture of controls tests that need a form: a 400 by 300 form made fresh for each test, controls
// made on it and freed with it.
#pragma once

#include <gtest/gtest.h>

#include "platform/controls/Forms.h"

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A control owned by the form, placed on parent.
  template <class T>
  T* Make(TWinControl* parent, TRect bounds) {
    auto* c = new T(form);
    c->SetParent(parent);
    c->SetBoundsRect(bounds);
    return c;
  }
  void ShowForm();

  TForm* form = nullptr;
};
