// The raw-material and blanks warehouse screen.
#include "stock/Unit36.h"

#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "stock/Unit37.h"
#include "stock/Unit73.h"

TForm36* Form36 = nullptr;

TForm36::TForm36(TComponent* owner) : TForm(owner) {}

void TForm36::Published(TPropBuilder<TForm36>& p) {
  p.Method(u"FormCreate", &TForm36::FormCreate);
  p.Method(u"FormActivate", &TForm36::FormActivate);
  p.Method(u"FormClose", &TForm36::FormClose);
  p.Method(u"Button1Click", &TForm36::Button1Click);
  p.Method(u"Button2Click", &TForm36::Button2Click);
  p.Method(u"Button3Click", &TForm36::Button3Click);
}

void TForm36::FormCreate(TObject*) {
  SetUpGridScreen(this, 36, &TDataModule6::stock,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"Button1", Button1), Part(u"Button2", Button2), Part(u"Button3", Button3),
                   Part(u"Button4", Button4), Part(u"Edit1", Edit1)});
}

void TForm36::FormActivate(TObject*) {
  // Rows with nothing on hand and nothing reserved are of no use here. Set again when unchanged it
  // would move the list to its first row each time a form shown over it closes.
  TADOQuery* stock = DataModule6->stock;
  const String filter = u"count>0 or reserve>0";
  if (stock->GetFiltered() && stock->GetFilter() == filter) return;
  stock->SetFilter(filter);
  stock->SetFiltered(true);
}

void TForm36::FormClose(TObject*, TCloseAction&) { DataModule6->stock->SetFiltered(false); }

void TForm36::Button1Click(TObject*) {
  TForm37* orders = Form37;
  orders->SetTag(0);
  TADOQuery* list = DataModule6->stock_in;
  list->Open();
  list->SetSort(u"date_in DESC");
  orders->Button1->SetVisible(true);
  orders->Button3->SetVisible(true);
  auto close = MakeScopeExit([list] { list->Close(); });
  orders->ShowModal();
}

void TForm36::Button2Click(TObject*) {
  TDataSet* stock = DataModule6->stock;
  if (stock->IsEmpty()) return;
  // Only blanks and raw-material warehouses take a move from here.
  OpenMoveForm(36, DataSource1, u"type =1 OR type =2");
}

void TForm36::Button3Click(TObject*) {
  // The material needs for issue are a screen of their own; it is shown when it is there.
  auto* needs = dynamic_cast<TForm*>(Application->FindComponent(u"Form47"));
  if (!needs) return;
  needs->SetTag(0);
  DataModule6->spec_out->Open();
  auto close = MakeScopeExit([] { DataModule6->spec_out->Close(); });
  needs->ShowModal();
}
