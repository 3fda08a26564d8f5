// Each use of a material leaves the stock once: what a shift record's insert writes off (the blank on the
// route's first step, the paint on a painting step) is the record's material use, which the materials
// dialog counts as used and a master's acceptance by a double click in the journal passes over; only
// what is recorded beyond it goes then. Shelves П-1000 (item 13: blank 10, 1 each; paint 5, 0.4 each) in
// RAL 7035, on a new line of request 5 reserved at once on the production side; their route is Гибка (the
// first step), Покраска, Упаковка. Blank 10 lies in warehouse 5, paint 5 in 4.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit45.h"
#include "app/Unit5.h"
#include "app/Unit6.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "production/Unit11.h"
#include "production/Unit24.h"
#include "production/Unit55.h"
#include "tests/app/ScreenWrites.h"
#include "tests/production/ShiftDialogFixture.h"

namespace {

class MaterialUseTest : public ShiftDialogTest {
 protected:
  static std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> parts;
    for (size_t at = 0; at < list.size();) {
      const size_t end = list.find(',', at) == std::string::npos ? list.size() : list.find(',', at);
      parts.push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return parts;
  }
  // The materials dialog of the record on material: what "Расход" proposes for the record's pieces.
  String Proposed(int record, int material) {
    Form24->ShiftRecordId = record;
    Form24->ItemId = kShelf;
    Form24->RecordQuantity = Utf8ToString(
        Scalar("select trim_scale(kol_vo)::text from accounts_dep.smena where id=" + std::to_string(record)));
    OpenWith(Form24->v_cmn_gds_in, {{u"id_smena", record}});
    SetLookupKey(Form24->LCB_id_gds_use, material);
    Form24->LCB_id_gds_useCloseUp(nullptr);
    return Form24->Edit7->GetText();
  }
  // The master's double click on each of the line's open records; answers the boxes shown.
  std::vector<std::string> AcceptByDoubleClick(const std::string& master, const std::string& line) {
    As(master);
    Journal();
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    const std::string open = Scalar(
        "select coalesce(string_agg(id::text, ',' order by id), '') from accounts_dep.smena where ok='no' "
        "and "
        "id_doc_item=" +
        line);
    for (size_t at = 0; at < open.size();) {
      const size_t end = open.find(',', at) == std::string::npos ? open.size() : open.find(',', at);
      Locate(Form45->ShiftQuery, u"id", Utf8ToString(open.substr(at, end - at)));
      Form45->DBGrid2DblClick(nullptr);
      at = end + 1;
    }
    std::vector<std::string> shown;
    for (const TDialogRequest& r : boxes.Requests()) shown.push_back(StringToUtf8(r.Text));
    As("milena");
    return shown;
  }
  // How far the blank's and the paint's stock fell since the marks, and the log's own sum of it.
  std::string Fell() {
    return Scalar(
        "select string_agg(format('%s:%s', i, f::numeric(10,2)), ' ' order by i) from (select s.id_ii i, "
        "sum(m.count) - sum(s.count) f from stk_stocks.stock s join kivt_mark m on m.id = s.id where s.id_ii "
        "in "
        "(5, 10) group by s.id_ii) t");
  }
  std::string Logged(const std::string& who) {
    return Scalar(
        "select string_agg(format('%s:%s', i, (-coalesce(c, 0))::numeric(10,2)), ' ' order by i) from "
        "(values "
        "(5), (10)) v(i) left join (select id_ii::int ii, sum(cnt) c from stk_stocks.stk_move where id > "
        "(select max(id) from kivt_move_mark) and id_ii in (5, 10)" +
        who + " group by id_ii) l on l.ii = v.i");
  }
  // The line's state, and what it holds of the blank and the paint; and whether every stock row's reserve
  // is what it was plus what the line holds there (a reserve spent exactly, never a row's drawn twice).
  std::string LineNow(const std::string& line) {
    return Scalar(
               "select l.state || ' ' || coalesce((select string_agg(format('%s:%s', so.id_gds, "
               "so.held::numeric(10,2)), ' ' order by so.id_gds) from stk_stocks.spec_out so where "
               "so.id_app_spec = l.id), '') from mnf_app.app_spec l where l.id = " +
               line) +
           Scalar(
               "select case when bool_and(s.reserve = m.reserve + coalesce((select sum(h.qty) from "
               "stk_stocks.spec_out_hold h join stk_stocks.spec_out so on so.id = h.id_spec_out where "
               "h.id_row "
               "= s.id and so.id_app_spec = " +
               line +
               "), 0)) then '' else ' reserve drifted' end from stk_stocks.stock s join kivt_mark m on "
               "m.id = s.id");
  }
  void Mark() {
    Sql("drop table if exists kivt_mark, kivt_move_mark; create table kivt_mark as select id, count, reserve "
        "from "
        "stk_stocks.stock; create table kivt_move_mark as select coalesce(max(id), 0) id from "
        "stk_stocks.stk_move");
  }
};

TEST_F(MaterialUseTest, EachRecordsMaterialLeavesTheStockOnceWhicheverMasterAcceptsIt) {
  StartAs("milena");
  // Enough blanks and paint for a line of 50 beside what the other lines hold.
  Sql("update stk_stocks.stock set count = 200 where id_stock = 5 and id_ii = 10; update stk_stocks.stock "
      "set "
      "count = 100 where id_stock = 4 and id_ii = 5");
  struct TRecord {
    const char16_t* quantity;
    std::vector<int> members;      // the brigade beside worker 10
    const char* beyond;            // blank recorded beyond what the insert wrote off
    bool deleted;                  // deleted from the journal after its insert
    const char16_t* blank = u"0";  // what the dialog proposes of the blank after the insert
  };
  struct TCase {
    const char* name;
    int pieces;
    const char* setUp;  // and its undoing, after the case
    const char* undo;
    std::vector<TRecord> records;
    const char* master;
    const char* fell;        // blank 10 and paint 5 out of stock in all
    const char* accepted;    // what the master's acceptance wrote off of it
    const char* line;        // the line's state and holds
    const char* after = "";  // a change of the line after its records, by the owner's scripts
  };
  const TRecord kFour = {u"4", {}, nullptr, false};
  const TRecord kTen = {u"10", {}, nullptr, false};
  const std::vector<TCase> cases = {
      {"a first-step record",
       10,
       "",
       "",
       {kFour},
       "vesnovskaya",
       "5:0.00 10:4.00",
       "5:0.00 10:0.00",
       "2 5:4.00 10:6.00"},
      {"a painting record",
       10,
       "",
       "",
       {kTen, kFour},
       "zubkova",
       "5:1.60 10:10.00",
       "5:0.00 10:0.00",
       "2 5:2.40 10:0.00"},
      {"a later step's record",
       10,
       "",
       "",
       {kTen, kTen, kFour},
       "sevastova",
       "5:4.00 10:10.00",
       "5:0.00 10:0.00",
       "2 5:0.00 10:0.00"},
      {"a first step that is a painting step",
       10,
       "update mnf_operation.operation set id_type = 5 where id = 10005",
       "update mnf_operation.operation set id_type = 2 where id = 10005",
       {kFour},
       "vesnovskaya",
       "5:1.60 10:4.00",
       "5:0.00 10:0.00",
       "2 5:2.40 10:6.00"},
      {"a brigade of three",
       10,
       "",
       "",
       {{u"6", {11, 12}, nullptr, false}},
       "zubkova",
       "5:0.00 10:6.00",
       "5:0.00 10:0.00",
       "2 5:4.00 10:4.00"},
      {"a use recorded above the norm",
       10,
       "",
       "",
       {{u"4", {}, "1.5", false}},
       "sevastova",
       "5:0.00 10:5.50",
       "5:0.00 10:1.50",
       "2 5:4.00 10:4.50"},
      {"a record deleted after its insert",
       10,
       "",
       "",
       {{u"4", {}, nullptr, true}},
       "vesnovskaya",
       "5:0.00 10:0.00",
       "5:0.00 10:0.00",
       "2 5:4.00 10:10.00"},
      {"a route numbered from 10: its lowest number is its first step",
       10,
       "update mnf_operation.operation set orderby = orderby * 10 where id_proc_tech = 2",
       "update mnf_operation.operation set orderby = orderby / 10 where id_proc_tech = 2",
       {kFour},
       "zubkova",
       "5:0.00 10:4.00",
       "5:0.00 10:0.00",
       "2 5:4.00 10:6.00"},
      // The dialog's norm is the step operation's, 1.5 a piece beside the product's mass of 1 the insert
      // took.
      {"an operation's norm above the mass",
       10,
       "update mnf_operation.operation set f_qty_from = 1.5 where id = 10005",
       "update mnf_operation.operation set f_qty_from = 1 where id = 10005",
       {{u"4", {}, "2", false, u"2"}},
       "sevastova",
       "5:0.00 10:6.00",
       "5:0.00 10:2.00",
       "2 5:4.00 10:4.00"},
      // Its paint hold spent, the line is painted another colour (by a repair by hand: no login's statement
      // recolours a line): its painting records keep the paint their inserts took, and the new one is
      // neither proposed nor missing.
      {"a line recoloured after its painting",
       10,
       "",
       "",
       {kTen, kTen},
       "vesnovskaya",
       "5:4.00 10:10.00",
       "5:0.00 10:0.00",
       "2 5:0.00 10:0.00",
       "update mnf_app.app_spec set id_ral = 6 where id = "},
      {"a line of 50 in five records of 10 a step",
       50,
       "",
       "",
       {kTen, kTen, kTen, kTen, kTen, kTen, kTen, kTen, kTen, kTen, kTen, kTen, kTen, kTen, kTen},
       "zubkova",
       "5:20.00 10:50.00",
       "5:0.00 10:0.00",
       "3 5:0.00 10:0.00"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.setUp) Sql(c.setUp);
    Mark();
    const std::string line = NewLine(c.pieces);
    for (const TRecord& r : c.records) {
      const int id = Save(line, r.quantity, r.members);
      ASSERT_NE(id, 0);
      const std::string record = std::to_string(id);
      // What the insert wrote off is used: the dialog proposes nothing more of the blank (but what the
      // operation's norm has beyond it) or the paint.
      EXPECT_EQ(Proposed(id, 10), r.blank);
      EXPECT_EQ(Proposed(id, 5), u"0");
      if (r.beyond) {
        // (Beyond the norm no dialog records it: the owner's scripts did.)
        Sql("insert into accounts_dep.smena_gds_use(id_smena, id_gds_use, f_qty_use) values (" + record +
            ", 10, " + r.beyond + ")");
        // Used beyond the norm: nothing is left to propose, never less than nothing.
        EXPECT_EQ(Proposed(id, 10), u"0");
      }
      if (!r.deleted) continue;
      Journal();
      Locate(Form45->ShiftQuery, u"id", IntToStr(id));
      TDialogRecorder yes(TDialogAnswer::Button(IDYES));
      Form45->Button3Click(nullptr);
      EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena where id=" + record), "0");
    }
    if (*c.after) {
      Sql(std::string(c.after) + line);
      for (const std::string& id : Split(Scalar("select string_agg(id::text, ',' order by id) from "
                                                "accounts_dep.smena where id_doc_item = " +
                                                line)))
        for (int paint : {5, 6}) EXPECT_EQ(Proposed(std::stoi(id), paint), u"0") << id << " " << paint;
    }
    // A login that may not accept is refused and writes nothing off.
    const std::string open =
        Scalar("select count(*) from accounts_dep.smena where ok<>'ok' and id_doc_item=" + line);
    if (open != "0") {
      As("econom");
      Journal();
      Locate(Form45->ShiftQuery, u"id_doc_item", Utf8ToString(line));
      TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
      AsUserEvent([] { Form45->Button5Click(nullptr); });
      EXPECT_FALSE(boxes.Requests().empty());
      As("milena");
      EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena where ok<>'ok' and id_doc_item=" + line),
                open);
    }
    EXPECT_EQ(AcceptByDoubleClick(c.master, line), std::vector<std::string>());
    EXPECT_EQ(Scalar("select count(*) from accounts_dep.smena where ok<>'ok' and id_doc_item=" + line), "0");
    EXPECT_EQ(Fell(), c.fell);
    EXPECT_EQ(Logged(""), c.fell) << "the movement log adds up to the stock";
    EXPECT_EQ(Logged(std::string(" and s_user = '") + c.master + "'"), c.accepted);
    // Accepted again: nothing is left to write off.
    AcceptByDoubleClick(c.master, line);
    EXPECT_EQ(Fell(), c.fell);
    EXPECT_EQ(LineNow(line), c.line);
    if (*c.undo) Sql(c.undo);
  }
}

TEST_F(MaterialUseTest, AUseRecordedInTheBrigadePhaseGoesWithThePiecesAndLeavesTheStockOnce) {
  StartAs("milena");
  // The packing step names 8 bolts (item 4, warehouse 4) a piece, recorded in «Расход ТМЦ» while the
  // record waits for its brigade; the split gives each member his share of them with his pieces.
  Sql("update mnf_operation.operation set id_gds_from = 4, f_qty_from = 8 where id = 10007");
  struct TCase {
    const char* name;
    int pieces;
    std::vector<int> members;
    const char16_t* proposed;  // what the dialog proposes before the split
    const char* shares;        // the bolts each packing record holds afterwards, worker 10 first
    const char* master;
  };
  const TCase cases[] = {
      {"a brigade of two", 4, {11}, u"32", "10:16 11:16", "zubkova"},
      {"a brigade of three", 3, {11, 12}, u"24", "10:8 11:8 12:8", "vesnovskaya"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mark();
    const std::string line = NewLine(c.pieces);
    const String pieces = IntToStr(c.pieces);
    ASSERT_NE(Save(line, pieces, {}), 0);  // the blank
    ASSERT_NE(Save(line, pieces, {}), 0);  // the paint
    const int packing = Save(line, pieces, c.members, [&] {
      EXPECT_TRUE(WhenModal(
          Form24,
          [&] {
            SetLookupKey(Form24->LCB_id_gds_use, 4);
            Form24->LCB_id_gds_useCloseUp(nullptr);
            EXPECT_EQ(Form24->Edit7->GetText(), c.proposed);
            Form24->Button1Click(nullptr);
          },
          [] { Form11->Button5Click(nullptr); }));
    });
    ASSERT_NE(packing, 0);
    EXPECT_EQ(Scalar("select string_agg(s.w_id || ':' || u.f_qty_use, ' ' order by s.w_id) from "
                     "accounts_dep.smena s join accounts_dep.smena_gds_use u on u.id_smena = s.id and "
                     "u.id_gds_use = 4 where s.id_doc_item = " +
                     line),
              c.shares);
    // Each packing record has its bolts: nothing more is proposed, none is refused by the master.
    const std::string records = Scalar(
        "select string_agg(id::text, ',' order by id) from accounts_dep.smena where o_id = 10007 and "
        "id_doc_item = " +
        line);
    for (size_t at = 0; at < records.size();) {
      const size_t end = records.find(',', at) == std::string::npos ? records.size() : records.find(',', at);
      EXPECT_EQ(Proposed(std::stoi(records.substr(at, end - at)), 4), u"0");
      at = end + 1;
    }
    EXPECT_EQ(AcceptByDoubleClick(c.master, line), std::vector<std::string>());
    // The bolts left the stock once, by the master's acceptance, and the log adds up to it.
    const std::string norm = std::to_string(8 * c.pieces) + ".00";
    EXPECT_EQ(
        Scalar("select (sum(m.count) - sum(s.count))::numeric(10,2) from stk_stocks.stock s join kivt_mark m "
               "on m.id = s.id where s.id_ii = 4"),
        norm);
    EXPECT_EQ(
        Scalar("select (-sum(cnt))::numeric(10,2) from stk_stocks.stk_move where id > (select max(id) from "
               "kivt_move_mark) and id_ii = 4 and s_user = '" +
               std::string(c.master) + "'"),
        norm);
    EXPECT_EQ(LineNow(line), "3 5:0.00 10:0.00");
  }
  Sql("update mnf_operation.operation set id_gds_from = null, f_qty_from = null where id = 10007");
}

// «Расход ТМЦ» read for a packing record of 3 pieces proposes their 24 bolts; another user splits the record
// between a brigade of three before it is saved. The save is refused in words, nothing written, and the
// dialog proposes the record's own share, 8; each copy's dialog proposes its 8 too: the bolts recorded and
// written off are the norm of the 3 pieces, not 24 on the first record and 8 on each copy.
TEST_F(MaterialUseTest, MaterialsProposedBeforeABrigadeSplitAreRefusedAndEachRecordGetsItsOwnShare) {
  StartAs("milena");
  Sql("update mnf_operation.operation set id_gds_from = 4, f_qty_from = 8 where id = 10007");
  Mark();
  const std::string line = NewLine(3);
  ASSERT_NE(Save(line, u"3", {}), 0);  // the blank
  ASSERT_NE(Save(line, u"3", {}), 0);  // the paint
  const int packing = Save(line, u"3", {});
  ASSERT_NE(packing, 0);
  const auto record = [&](int id) {
    Form24->ShiftRecordId = id;
    Form24->ItemId = kShelf;
    Form24->RecordQuantity = Utf8ToString(
        Scalar("select trim_scale(kol_vo)::text from accounts_dep.smena where id=" + std::to_string(id)));
    OpenWith(Form24->v_cmn_gds_in, {{u"id_smena", id}});
    SetLookupKey(Form24->LCB_id_gds_use, 4);
    Form24->LCB_id_gds_useCloseUp(nullptr);
  };
  record(packing);
  ASSERT_EQ(Form24->Edit7->GetText(), u"24");
  Sql("insert into accounts_dep.person_temp(id_smena, id_person) values (" + std::to_string(packing) +
      ", 11), (" + std::to_string(packing) +
      ", 12); set role milena; select accounts_dep.divide_between_person(" + std::to_string(packing) +
      "); reset role");
  {
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    AsUserEvent([] { Form24->Button1Click(nullptr); });
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_NE(boxes.Last().Text.find(u"теперь 1 шт., а расход предложен для 3 шт."), std::u16string::npos)
        << StringToUtf8(boxes.Last().Text);
  }
  const std::string used =
      "select coalesce(string_agg(s.w_id || ':' || u.f_qty_use, ' ' order by s.w_id), '') "
      "from accounts_dep.smena s join accounts_dep.smena_gds_use u on u.id_smena = s.id and "
      "u.id_gds_use = 4 where s.id_doc_item = " +
      line;
  EXPECT_EQ(Scalar(used), "");
  // Read again, the dialog proposes the record's own share, and so does each copy's.
  EXPECT_EQ(Form24->Edit7->GetText(), u"8");
  for (const std::string& id :
       Split(Scalar("select string_agg(id::text, ',' order by id) from accounts_dep.smena "
                    "where o_id = 10007 and id_doc_item = " +
                    line))) {
    SCOPED_TRACE(id);
    record(std::stoi(id));
    EXPECT_EQ(Form24->Edit7->GetText(), u"8");
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    Form24->Button1Click(nullptr);
    EXPECT_EQ(boxes.Count(), 0);
  }
  EXPECT_EQ(Scalar(used), "10:8 11:8 12:8");
  EXPECT_EQ(AcceptByDoubleClick("sevastova", line), std::vector<std::string>());
  // The bolts left the stock once, the norm of the 3 pieces, as the log says.
  EXPECT_EQ(
      Scalar("select (sum(m.count) - sum(s.count))::numeric(10,2) from stk_stocks.stock s join kivt_mark m "
             "on m.id = s.id where s.id_ii = 4"),
      "24.00");
  EXPECT_EQ(
      Scalar("select (-sum(cnt))::numeric(10,2) from stk_stocks.stk_move where id > (select max(id) from "
             "kivt_move_mark) and id_ii = 4"),
      "24.00");
  EXPECT_EQ(LineNow(line), "3 5:0.00 10:0.00");
  Sql("update mnf_operation.operation set id_gds_from = null, f_qty_from = null where id = 10007");
}

}  // namespace
