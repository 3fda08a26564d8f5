// The start-up benchmark's peers: the least a program of this tree does to show a window. Like the
// program's login form, each gives its window the final caption when the window manager activates it.
// Built with KIV_PEER_CONNECTS, the peer first opens the program's own ODBC connection (the data
// source "kiv_erp_dev") and reads the build-stamp row, as the login form does before its caption.
#include <cstring>

#include "platform/classes/SpecialFolders.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Forms.h"
#ifdef KIV_PEER_CONNECTS
#include "platform/ado/ADODB.h"
#endif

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
  void FormActivate(TObject*) {
#ifdef KIV_PEER_CONNECTS
    auto* db = new TADOConnection(this);
    db->SetLoginPrompt(false);
    db->SetConnectionString(u"Provider=MSDASQL.1;Persist Security Info=True;Data Source=kiv_erp_dev");
    auto* ver = new TADOTable(this);
    ver->SetConnection(db);
    ver->SetTableName(u"ver");
    ver->Open();
    ver->First();
    SetCaption(u"Окно (" + ver->FieldByName(u"d")->GetAsString() + u")");
#else
    SetCaption(u"Окно (активно)");
#endif
  }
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
