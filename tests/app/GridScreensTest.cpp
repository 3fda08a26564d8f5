// The data-grid screens as their one set-up leaves them: grids that never edit, the screen's own
// queries on the data module's connection and the list the data source shows.
#include <gtest/gtest.h>

#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Forms.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/app/ScreenFixture.h"

namespace {

class GridScreensTest : public ScreenTest {};

TEST_F(GridScreensTest, GridsNeverEditAndQueriesAndListsAreTheDataModules) {
  StartAs("sys");
  struct Screen {
    const Char* Form;
    TADOQuery* TDataModule6::*List;  // what DataSource1 shows, when it is the data module's
  };
  const Screen screens[] = {
      {u"Form3", &TDataModule6::inventory_items},
      {u"Form28", &TDataModule6::nomenclature},
      {u"Form35", &TDataModule6::role},
      {u"Form303", nullptr},
      {u"Form46", nullptr},
      {u"Form48", &TDataModule6::app_spec},
      {u"Form55", nullptr},
      {u"Form36", &TDataModule6::stock},
      {u"Form37", &TDataModule6::stock_in},
      {u"Form38", nullptr},
      {u"Form41", &TDataModule6::app_doc},
      {u"Form42", nullptr},
      {u"Form47", &TDataModule6::spec_out},
      {u"Form50", nullptr},
      {u"Form51", nullptr},
      {u"Form52", nullptr},
      {u"Form53", nullptr},
      {u"Form56", nullptr},
      {u"Form59", nullptr},
      {u"Form60", nullptr},
      {u"Form62", nullptr},
      {u"Form65", nullptr},
      {u"Form67", nullptr},
      {u"Form69", nullptr},
      {u"Form70", nullptr},
      {u"Form74", nullptr},
  };
  for (const Screen& s : screens) {
    SCOPED_TRACE(StringToUtf8(s.Form));
    auto* form = dynamic_cast<TForm*>(Application->FindComponent(s.Form));
    ASSERT_NE(form, nullptr);
    int grids = 0;
    for (int i = 0; i < form->GetComponentCount(); ++i) {
      TComponent* part = form->GetComponent(i);
      if (auto* grid = dynamic_cast<TDBGridEh*>(part)) {
        ++grids;
        EXPECT_TRUE(grid->GetReadOnly()) << StringToUtf8(part->GetName());
        EXPECT_TRUE(grid->GetAllowedOperations().Empty()) << StringToUtf8(part->GetName());
      }
      if (auto* query = dynamic_cast<TADOQuery*>(part)) {
        EXPECT_EQ(query->GetConnection(), DataModule6->ADO_DB) << StringToUtf8(part->GetName());
      }
    }
    EXPECT_GT(grids, 0);
    if (s.List) {
      auto* source = dynamic_cast<TDataSource*>(form->FindComponent(u"DataSource1"));
      ASSERT_NE(source, nullptr);
      EXPECT_EQ(source->GetDataSet(), DataModule6->*s.List);
    }
  }
}

// A list's writes go through its buttons: Ctrl+Del in a grid deleted the row at once, with no question
// and past every check of the screen's own delete.
TEST_F(GridScreensTest, CtrlDelInAListDeletesNothing) {
  StartAs("sys");
  for (const Char* name : {u"Form4", u"Form5", u"Form8", u"Form26", u"Form30", u"Form32", u"Form34"}) {
    SCOPED_TRACE(StringToUtf8(name));
    auto* form = dynamic_cast<TForm*>(Application->FindComponent(name));
    ASSERT_NE(form, nullptr);
    form->Show();
    int tried = 0;
    for (int i = 0; i < form->GetComponentCount(); ++i) {
      auto* grid = dynamic_cast<TCustomDBGrid*>(form->GetComponent(i));
      TDataSet* data = grid && grid->GetDataSource() ? grid->GetDataSource()->GetDataSet() : nullptr;
      if (!data) continue;
      if (!data->GetActive()) data->Open();
      if (data->IsEmpty()) continue;
      ++tried;
      const Integer rows = data->GetRecordCount();
      SendKey(grid, VK_DELETE, TShiftState{ssCtrl});
      data->Close();
      data->Open();
      EXPECT_EQ(data->GetRecordCount(), rows) << StringToUtf8(grid->GetName());
    }
    form->Close();
    EXPECT_GT(tried, 0);
  }
}

}  // namespace
