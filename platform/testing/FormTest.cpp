// The fixture of controls tests that need a form.
#include "platform/testing/FormTest.h"

#include "platform/testing/TestSupport.h"

void FormTest::SetUp() {
  InitTestApplication();
  form = new TForm(nullptr, 0);
  form->AfterConstruction();
  form->SetBounds(0, 0, 400, 300);
}

void FormTest::TearDown() {
  delete form;
  form = nullptr;
}

void FormTest::ShowForm() {
  form->Show();
  ProcessPendingEvents();
}
