// The start-up benchmark's peer: the least a program of this tree does to show a window. Like the
// program's login form, it gives the window its final caption when the window manager activates it.
#include <cstring>

#include "platform/classes/SpecialFolders.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Forms.h"

namespace {

const char kBareForm[] = R"(object BareForm: TBareForm
  BorderStyle = bsSingle
  Caption = 'Окно'
  ClientHeight = 170
  ClientWidth = 300
  Position = poScreenCenter
  OnActivate = FormActivate
end
)";

class TBareForm : public TForm {
  KIV_CLASS(TBareForm, TForm)
 public:
  explicit TBareForm(TComponent* owner) : TForm(owner) {}
  static void Published(TPropBuilder<TBareForm>& p) { p.Method(u"FormActivate", &TBareForm::FormActivate); }
  void FormActivate(TObject*) { SetCaption(u"Окно (активно)"); }
};

}  // namespace

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  RegisterClass(TBareForm::StaticClass());
  RegisterResource(u"TBareForm", reinterpret_cast<const Byte*>(kBareForm), std::strlen(kBareForm));
  Application->Initialize();
  TBareForm* form = nullptr;
  Application->CreateForm(form);
  Application->Run();
  return 0;
}
