// The data-aware rich-text control over a table's text column: the document it posts keeps its
// formatting on the server (psql shows the stored RTF), and a control that reads the row again shows
// the formatted text.
#include <gtest/gtest.h>

#include <memory>

#include "gridlib/editors/DBRichEditEh.h"
#include "platform/ado/ADODB.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {

// Binds a rich-text control to the body column of a queried row, changes the row through it, and
// checks both the stored text and what a second control reads back. Each test begins with a fresh
// form and a one-row table, and EditorOver joins a query to that form. Data sources and editors
// take the form as their owner, so tests hold plain pointers to them.
class RichEditOverTextTest : public AdoTest {
 protected:
  void SetUp() override {
    InitTestApplication();
    AdoTest::SetUp();
    Exec(u"CREATE TABLE t.note (id int PRIMARY KEY, body text)");
    Exec(u"INSERT INTO t.note VALUES (1, 'черновик')");
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 400, 300);
  }
  // The form goes first because its data sources still point at queries obtained from the base
  // fixture.
  void TearDown() override {
    form_.reset();
    AdoTest::TearDown();
  }

  TDBRichEditEh* EditorOver(TADOQuery* query) {
    auto* source = new TDataSource(form_.get());
    source->SetDataSet(query);
    auto* editor = new TDBRichEditEh(form_.get());
    editor->SetParent(form_.get());
    editor->SetBounds(10, 10, 300, 200);
    editor->SetDataSource(source);
    editor->SetDataField(u"body");
    form_->Show();
    ProcessPendingEvents();
    return editor;
  }

  std::unique_ptr<TForm> form_;
};

TEST_F(RichEditOverTextTest, FormattingPostedIntoATextColumnIsKept) {
  TADOQuery* query = Query(u"SELECT id, body FROM t.note");
  query->Open();
  TDBRichEditEh* editor = EditorOver(query);
  EXPECT_EQ(editor->GetText(), u"черновик");
  // Nothing here calls Edit, so the Post below relies on the control having put the query into
  // editing.
  editor->SetRtfText(u"{\\rtf1\\ansi {\\b Bold} plain}");
  query->Post();
  const String stored = Scalar(u"SELECT body FROM t.note WHERE id = 1");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(stored.rfind(u"{\\rtf", 0), 0u) << StringToUtf8(stored);
  EXPECT_NE(stored.find(u"\\b"), String::npos) << StringToUtf8(stored);

  TADOQuery* again = Query(u"SELECT id, body FROM t.note");
  again->Open();
  TDBRichEditEh* reader = EditorOver(again);
  EXPECT_EQ(reader->GetText(), u"Bold plain");
  reader->SetSelStart(0);
  reader->SetSelLength(4);
  EXPECT_TRUE(reader->GetSelAttributes()->GetStyle().Contains(fsBold));
  // In "Bold plain" the bold word takes positions 0 to 3 and the space 4, so the plain word starts
  // at 5.
  reader->SetSelStart(5);
  reader->SetSelLength(5);
  EXPECT_FALSE(reader->GetSelAttributes()->GetStyle().Contains(fsBold));
}

}  // namespace
