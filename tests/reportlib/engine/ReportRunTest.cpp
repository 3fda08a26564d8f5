// The generation run: bands in order, page and column flow, groups with their sums, stretching
// texts across pages, requests and their errors.
#include <cmath>

#include "platform/controls/Dialogs.h"
#include "tests/reportlib/engine/ControlsTestSupport.h"

TEST_F(ReportTest, DetailPrintsEveryRecordOnceInOrder) {
  Field(u"name", ftString, 30);
  for (int i = 1; i <= 5; ++i) data_->AddRow({String(u"Запись ") + IntToStr(i)});
  data_->Open();
  report_->SetDataSet(data_);
  Label(Band(rbTitle, 10), u"Заголовок");
  DBText(Band(rbDetail, 5), u"name");
  report_->Prepare();
  EXPECT_EQ(Flat(Pages()), (std::vector<std::string>{"Заголовок", "Запись 1", "Запись 2", "Запись 3",
                                                     "Запись 4", "Запись 5"}));
  EXPECT_TRUE(report_->GetAvailable());
}

namespace {
// A window that keeps the percentages a run posts to it.
class TProgressRecorder : public TWinControl {
 public:
  explicit TProgressRecorder(TComponent* owner) : TWinControl(owner) {}
  std::vector<Integer> percents;

 protected:
  void WndProc(TMessage& m) override {
    if (m.Msg == QRM_PROGRESS)
      percents.push_back(static_cast<Integer>(m.WParam));
    else
      TWinControl::WndProc(m);
  }
};
}  // namespace

// A progress window repaints for every message: the run posts a percentage as it moves, not for
// every record.
TEST_F(ReportTest, TheRunPostsEachPercentageOnce) {
  IdRows(1000);
  DBText(Band(rbDetail, 5), u"id");
  report_->Prepare();
  TProgressRecorder client(nullptr);
  report_->GetQRPrinter()->SetClient(&client);
  report_->Prepare();
  ProcessPendingEvents();
  report_->GetQRPrinter()->SetClient(nullptr);
  ASSERT_FALSE(client.percents.empty());
  std::vector<Integer> moves = client.percents;
  // The end of the run posts 100 once more.
  if (moves.size() > 1 && moves.back() == 100 && moves[moves.size() - 2] == 100) moves.pop_back();
  std::vector<Integer> expected;
  for (Integer p = 0; p <= 100; ++p) expected.push_back(p);
  EXPECT_EQ(moves, expected);
}

// A number read once on a record serves its total and its texts only while nothing changed: a
// text's handler that edits the record, and a calculated field worked out again from the edit, show
// in the texts printed after it. The total had read the record before the edit.
TEST_F(ReportTest, TextsPrintedAfterAnEditOfTheirRecordShowTheEditedValues) {
  Field(u"massa", ftFloat);
  for (double m : {1.5, 2.25}) data_->AddRow({m});
  TField* massa = data_->GetFieldDefs()->Find(u"massa")->CreateField(form_.get());
  auto* twice = new TFloatField(form_.get());
  twice->SetFieldName(u"twice");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(data_);
  data_->OnCalcFields = [&](TDataSet*) { twice->SetAsFloat(massa->GetAsFloat() * 2); };
  data_->Open();
  report_->SetDataSet(data_);
  TQRBand* detail = Band(rbDetail, 5);
  TQRDBText* before = DBText(detail, u"massa", 0, 30);
  before->OnPrint = [&](TObject*, String&) {
    data_->Edit();
    massa->SetAsFloat(massa->GetAsFloat() + 100);
    data_->Post();
  };
  DBText(detail, u"massa", 40, 30);
  DBText(detail, u"twice", 80, 30);
  Expr(detail, u"massa", 120, 30);
  for (Integer i = 0; i < detail->GetControlCount(); ++i) {
    if (auto* t = dynamic_cast<TQRDBText*>(detail->GetControl(i))) t->SetMask(u"0.00");
    if (auto* e = dynamic_cast<TQRExpr*>(detail->GetControl(i))) e->SetMask(u"0.00");
  }
  auto* total = Expr(Band(rbSummary, 5), u"SUM(massa)");
  total->SetMask(u"0.00");
  total->SetMaster(report_);
  report_->Prepare();
  EXPECT_EQ(Flat(Pages()), (std::vector<std::string>{"1,50", "101,50", "203,00", "101,50", "2,25", "102,25",
                                                     "204,50", "102,25", "3,75"}));
}

TEST_F(InventoryReportTest, GroupsSumsHeadersAndPageXOfYOverManyPages) {
  const auto rows = InventoryRows(150);
  FillInventory(data_, rows);
  BuildInventory(data_);
  report_->Prepare();
  const auto pages = Pages();
  ASSERT_GT(pages.size(), 2u);
  ExpectInventoryPages(rows, pages);
  // Nothing but the footer is drawn in the page footer's place: no band ran over the page's end.
  const Integer footerTop = static_cast<Integer>((2970 - 100 - 60) * 96 / 254.0);
  for (size_t p = 0; p < pages.size(); ++p)
    for (const TPageText& t : pages[p])
      if (t.Text.rfind("Страница", 0) != 0) {
        EXPECT_LE(t.Y + 16, footerTop) << t.Text << " on page " << p + 1;
      }
}

TEST_F(InventoryReportTest, GroupBandBackgroundIsPaintedOnThePage) {
  FillInventory(data_, InventoryRows(8));
  BuildInventory(data_);
  report_->Prepare();
  std::unique_ptr<TMetafile> page = report_->GetQRPrinter()->GetPage(1);
  ASSERT_TRUE(page);
  // The first group header sits below the title (10 mm) and the page header (6 mm).
  TBitmap bitmap(page->GetWidth(), page->GetHeight());
  bitmap.GetCanvas()->StretchDraw(TRect(0, 0, page->GetWidth(), page->GetHeight()), page.get());
  const Integer y = static_cast<Integer>((100 + 100 + 60 + 30) * 96 / 254.0);
  EXPECT_EQ(PixelAt(&bitmap, static_cast<Integer>(1800 * 96 / 254.0), y), kGroupColor);
  EXPECT_EQ(PixelAt(&bitmap, static_cast<Integer>(1800 * 96 / 254.0), y - 30), clWhite);
}

// White boxes on white paper are left out only where nothing is drawn yet: a band's box still covers a
// text that ran over from the band above, and opaque labels on a clean page add no boxes.
TEST_F(ReportTest, WhiteBoxesCoverWhatRanOverAndAreLeftOutOnCleanPaper) {
  TQRLabel* tall = Label(Band(rbTitle, 5), u"ЖЖЖЖ");
  tall->GetFont()->SetSize(40);
  Label(Band(rbColumnHeader, 20), u"");
  Label(Band(rbSummary, 10), u"Итог");
  report_->Prepare();
  const std::unique_ptr<TBitmap> page = RenderPage(report_->GetQRPrinter(), 1);
  TQRPrinter* p = report_->GetQRPrinter();
  const Integer top = p->YPos(report_->GetPage()->GetRaw(2));
  const TRect ink = BoxOf(page.get(), NotWhite);
  // The title's text starts in its band and is cut where the column header's box begins.
  EXPECT_LT(ink.Top, top + p->YSize(50));
  EXPECT_FALSE(NearPixel(page.get(), p->XPos(report_->GetPage()->GetRaw(4) + 100), top + p->YSize(50) + 15,
                         NotWhite, 10));
  std::unique_ptr<TMetafile> mf = p->GetPage(1);
  Integer boxes = 0;
  EnumEnhMetaFile(mf.get(), [&](const TEnhMetaRecord& r) {
    boxes += r.Type == EMR_RECTANGLE;
    return true;
  });
  // The column header's box over the title's text, and its label's box on it; the title and the summary
  // lie on clean paper.
  EXPECT_EQ(boxes, 2);
}

namespace {

// A forward-only cursor: stepping back is refused as such a dataset refuses it.
class TForwardOnlyDataSet : public TTestDataSet {
  KIV_CLASS(TForwardOnlyDataSet, TTestDataSet)
 public:
  using TTestDataSet::TTestDataSet;
  bool IsUniDirectional() const override { return true; }

 protected:
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) override {
    if (getMode == gmPrior && GetState() == dsBrowse && !GetBof())
      throw EDatabaseError(u"Operation not allowed on a unidirectional dataset");
    return TTestDataSet::GetRecord(buffer, getMode, doCheck);
  }
};

}  // namespace

TEST_F(ReportTest, GroupsOverAForwardOnlyCursorCloseWithoutSteppingBack) {
  auto* data = new TForwardOnlyDataSet(form_.get());
  data->GetFieldDefs()->Add(u"kind", ftString, 10);
  data->GetFieldDefs()->Add(u"qty", ftInteger);
  const std::pair<const char16_t*, int> rows[] = {{u"a", 1}, {u"a", 2}, {u"b", 10}};
  for (const auto& [kind, qty] : rows) data->AddRow({String(kind), qty});
  data->Open();
  report_->SetDataSet(data);
  TQRGroup* group = Group(u"kind", 5);
  Expr(group, u"kind");
  TQRBand* footer = Band(rbGroupFooter, 5);
  group->SetFooterBand(footer);
  TQRExpr* sum = Expr(footer, u"'sum ' + STR(SUM(qty))");
  sum->SetResetAfterPrint(true);
  sum->SetMaster(report_);
  Band(rbDetail, 5);
  report_->Prepare();
  EXPECT_EQ(Flat(Pages()), (std::vector<std::string>{"a", "sum 3", "b", "sum 10"}));
}

TEST_F(ReportTest, ALinkBandReservesItsLengthNotItsScreenHeight) {
  TQRBand* detail = Band(rbDetail, 5);
  TQRBand* footer = Band(rbGroupFooter, 12);
  detail->SetLinkBand(footer);
  TDialogRecorder dialogs(TDialogAnswer::Button(mrOk));
  footer->SetLinkBand(detail);  // a circle is refused, silently at run time
  EXPECT_EQ(footer->GetLinkBand(), nullptr);
  EXPECT_EQ(dialogs.Count(), 0);
  EXPECT_DOUBLE_EQ(detail->NeededSpace(true), 170);
  EXPECT_DOUBLE_EQ(detail->NeededSpace(false), 50);
}

// A band keeps the child band it found from one print to the next: a child given to another band,
// and a child freed, print where they now belong in the next run.
TEST_F(ReportTest, AChildBandMovedOrFreedBetweenRunsPrintsWhereItNowBelongs) {
  Field(u"name", ftString, 30);
  for (const Char* name : {u"Первая", u"Вторая"}) data_->AddRow({String(name)});
  data_->Open();
  report_->SetDataSet(data_);
  TQRBand* title = Band(rbTitle, 5);
  Label(title, u"Заголовок");
  TQRBand* detail = Band(rbDetail, 5);
  DBText(detail, u"name");
  detail->SetHasChild(true);
  TQRChildBand* child = detail->GetChildBand();
  ASSERT_TRUE(child);
  Label(child, u"Подстрока");
  report_->Prepare();
  EXPECT_EQ(Flat(Pages()),
            (std::vector<std::string>{"Заголовок", "Первая", "Подстрока", "Вторая", "Подстрока"}));
  child->SetParentBand(title);
  report_->Prepare();
  EXPECT_EQ(Flat(Pages()), (std::vector<std::string>{"Заголовок", "Подстрока", "Первая", "Вторая"}));
  delete child;
  report_->Prepare();
  EXPECT_EQ(Flat(Pages()), (std::vector<std::string>{"Заголовок", "Первая", "Вторая"}));
}

// A band remembers that it had no child between prints: a child given to it by its own handler in
// the middle of a run still prints, in the same print where its order allows.
TEST_F(ReportTest, AChildBandGivenByAHandlerMidRunPrintsFromThenOn) {
  struct TCase {
    bool inAfterPrint;
    TCBPrintOrder order;
    std::vector<std::string> texts;
  };
  const TCase cases[] = {
      {false, cboAfterParent, {"Первая", "Вторая", "Подстрока", "Третья", "Подстрока"}},
      {false, cboBeforeParent, {"Первая", "Подстрока", "Вторая", "Подстрока", "Третья"}},
      {true, cboAfterParent, {"Первая", "Вторая", "Подстрока", "Третья", "Подстрока"}},
      {true, cboBeforeParent, {"Первая", "Вторая", "Подстрока", "Третья"}},
  };
  Field(u"name", ftString, 30);
  for (const Char* name : {u"Первая", u"Вторая", u"Третья"}) data_->AddRow({String(name)});
  data_->Open();
  report_->SetDataSet(data_);
  TQRBand* detail = Band(rbDetail, 5);
  DBText(detail, u"name");
  auto* child = new TQRChildBand(form_.get());
  child->SetParent(report_);
  Label(child, u"Подстрока");
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "in AfterPrint " << c.inAfterPrint << ", order " << c.order);
    child->SetPrintOrder(c.order);
    int prints = 0;
    const auto giveChild = [&] {
      if (++prints == 2) child->SetParentBand(detail);
    };
    detail->BeforePrint = nullptr;
    detail->AfterPrint = nullptr;
    if (c.inAfterPrint)
      detail->AfterPrint = [&](TQRCustomBand*, bool) { giveChild(); };
    else
      detail->BeforePrint = [&](TQRCustomBand*, bool&) { giveChild(); };
    report_->Prepare();
    EXPECT_EQ(Flat(Pages()), c.texts);
    child->SetParentBand(nullptr);
  }
}

TEST_F(ReportTest, ADesignerIsToldOfACircularLinkAndGetsANamedChildBand) {
  TQRBand* detail = Band(rbDetail, 5);
  TQRBand* footer = Band(rbGroupFooter, 12);
  detail->SetLinkBand(footer);
  form_->SetDesigning(true);
  TDialogRecorder dialogs(TDialogAnswer::Button(mrOk));
  footer->SetLinkBand(detail);
  EXPECT_EQ(footer->GetLinkBand(), nullptr);
  ASSERT_EQ(dialogs.Count(), 1);
  EXPECT_EQ(U8(dialogs.Last().Text), "Circular linking not allowed");
  detail->SetHasChild(true);
  footer->SetHasChild(true);
  ASSERT_TRUE(detail->GetChildBand() && footer->GetChildBand());
  EXPECT_EQ(U8(detail->GetChildBand()->GetName()), "ChildBand1");
  EXPECT_EQ(U8(footer->GetChildBand()->GetName()), "ChildBand2");
  // A child band's parent chain may not lead back to it either.
  TQRChildBand* child = detail->GetChildBand();
  child->SetHasChild(true);
  form_->SetDesigning(true);  // the bands made since
  child->SetParentBand(child->GetChildBand());
  EXPECT_EQ(child->GetParentBand(), detail);
  EXPECT_EQ(dialogs.Count(), 2);
  form_->SetDesigning(false);
}

TEST_F(ReportTest, ABandAndItsLinkedBandMoveToTheNextPageTogether) {
  Field(u"n", ftInteger);
  for (int i = 1; i <= 52; ++i) data_->AddRow({i});
  data_->Open();
  report_->SetDataSet(data_);
  // 52 details of 5 mm fill 260 of the page's 277 mm; the summary of 10 mm fits after them, but
  // the last detail is linked to a 20 mm band, so it moves on with the summary's space in mind.
  TQRBand* detail = Band(rbDetail, 5);
  Expr(detail, u"STR(n)");
  TQRBand* spacer = Band(rbSummary, 20);
  Label(spacer, u"end");
  detail->SetLinkBand(spacer);
  report_->Prepare();
  const auto pages = Pages();
  ASSERT_EQ(pages.size(), 2u);
  // Each detail needs 25 mm with its link: the page (277 mm) takes 277 - 25 = 252 mm of details.
  EXPECT_EQ(pages[0].size(), 51u);
  EXPECT_EQ(pages[1].front().Text, "52");
  EXPECT_EQ(pages[1].back().Text, "end");
}

// A footer band of a sub-detail freed on its own, then the whole form: the dying band must not come
// back into the report's band list while the report removes it.
TEST_F(ReportTest, FreeingASubDetailFooterLeavesNoDanglingBand) {
  Band(rbDetail, 5);
  for (bool freeFooterFirst : {true, false}) {
    SCOPED_TRACE(freeFooterFirst ? "footer freed first" : "form freed with the footer");
    auto* sub = new TQRSubDetail(form_.get());
    sub->SetName(u"Sub" + IntToStr(++bands_));
    sub->SetParent(report_);
    TQRBand* footer = Band(rbGroupFooter, 5);
    sub->SetFooterBand(footer);
    const auto& list = report_->GetBandList();
    ASSERT_NE(std::find(list.begin(), list.end(), footer), list.end());
    if (freeFooterFirst) {
      delete footer;
      EXPECT_EQ(std::find(list.begin(), list.end(), footer), list.end());
      EXPECT_EQ(sub->GetFooterBand(), nullptr);
      delete sub;
    }
  }
  form_.reset();
}

// The sub-detail's switches make its header and footer through the report and free them again; the
// bands print around the sub-records, and a form saved and read back keeps them.
namespace {
// Two master records "m1", "m2", each with a sub-detail of class TSub over the records "a", "b".
class SubDetailTest : public ReportTest {
 protected:
  template <class TSub = TQRSubDetail>
  TSub* SubDetailOverTwoRecords() {
    Field(u"n", ftInteger);
    for (int i = 1; i <= 2; ++i) data_->AddRow({i});
    data_->Open();
    report_->SetDataSet(data_);
    Expr(Band(rbDetail, 5), u"'m' + STR(n)");
    subData_ = new TTestDataSet(form_.get());
    subData_->GetFieldDefs()->Add(u"s", ftString, 10, false);
    for (const char16_t* s : {u"a", u"b"}) subData_->AddRow({String(s)});
    subData_->Open();
    auto* sub = new TSub(form_.get());
    sub->SetName(u"Sub1");
    sub->SetParent(report_);
    sub->SetDataSet(subData_);
    sub->GetSize()->SetLength(5);
    Expr(sub, u"s");
    return sub;
  }
  TTestDataSet* subData_ = nullptr;
};
}  // namespace

TEST_F(SubDetailTest, SwitchesMakeAndFreeTheHeaderAndFooterAroundItsRecords) {
  TQRSubDetail* sub = SubDetailOverTwoRecords();
  EXPECT_FALSE(sub->GetBands()->GetHasHeader() || sub->GetBands()->GetHasFooter());
  sub->GetBands()->SetHasHeader(true);
  sub->GetBands()->SetHasFooter(true);
  TQRCustomBand* header = sub->GetBands()->GetHeaderBand();
  TQRCustomBand* footer = sub->GetBands()->GetFooterBand();
  ASSERT_TRUE(header && footer);
  EXPECT_EQ(header, sub->GetHeaderBand());
  EXPECT_EQ(header->GetBandType(), rbGroupHeader);
  EXPECT_EQ(footer->GetBandType(), rbGroupFooter);
  header->GetSize()->SetLength(5);
  footer->GetSize()->SetLength(5);
  Label(header, u"head");
  Label(footer, u"foot");
  report_->Prepare();
  EXPECT_EQ(Flat(Pages()),
            (std::vector<std::string>{"m1", "head", "a", "b", "foot", "m2", "head", "a", "b", "foot"}));

  sub->GetBands()->SetHasFooter(false);
  EXPECT_EQ(sub->GetFooterBand(), nullptr);
  const auto& list = report_->GetBandList();
  EXPECT_EQ(std::find(list.begin(), list.end(), footer), list.end());
  report_->Prepare();
  EXPECT_EQ(Flat(Pages()), (std::vector<std::string>{"m1", "head", "a", "b", "m2", "head", "a", "b"}));

  // Read back from the form (the test datasets are no class a form can name).
  delete subData_;
  delete data_;
  data_ = nullptr;
  form_->SetName(u"ReportForm");
  report_->SetParent(form_.get());
  TMemoryStream stream;
  stream.WriteComponent(form_.get());
  stream.SetPosition(0);
  TForm back(nullptr, 0);
  stream.ReadComponent(&back);
  auto* read = dynamic_cast<TQRSubDetail*>(back.FindComponent(u"Sub1"));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->GetBands()->GetHasHeader());
  EXPECT_FALSE(read->GetBands()->GetHasFooter());
  EXPECT_EQ(read->GetHeaderBand()->GetName(), header->GetName());
}

namespace {
// A controller band that publishes a local variable, as a descendant may.
class TVariableSubDetail : public TQRSubDetail {
 public:
  using TQRSubDetail::TQRSubDetail;
  void GetLocalVariableValue(String& Value) override { Value = u"'из полосы'"; }
};
}  // namespace

TEST_F(ReportTest, AControllerBandsLocalVariableFollowsItsName) {
  Expr(Band(rbTitle, 5), u"VAR2");
  TQREvEnvironment* functions = report_->GetFunctions();
  auto* standard = new TQRSubDetail(form_.get());
  standard->SetName(u"Plain");
  standard->SetParent(report_);
  EXPECT_EQ(functions->IndexOf(u"PLAIN"), -1);  // the standard bands give no text
  auto* sub = new TVariableSubDetail(form_.get());
  sub->SetName(u"Var1");
  sub->SetParent(report_);
  ASSERT_GE(functions->IndexOf(u"VAR1"), 0);
  sub->SetName(u"Var2");
  EXPECT_EQ(functions->IndexOf(u"VAR1"), -1);
  EXPECT_GE(functions->IndexOf(u"VAR2"), 0);
  report_->Prepare();
  EXPECT_EQ(Flat(Pages()), (std::vector<std::string>{"из полосы"}));
}

// The design surface draws the report frame along the margins and marks the gaps between columns
// above the top margin.
TEST_F(ReportTest, TheDesignSurfaceDrawsTheFrameAlongTheMarginsAndTheColumnMarks) {
  TQRPage* page = report_->GetPage();
  page->SetColumns(2);
  page->SetColumnSpace(10);  // millimetres
  TQRFrame* frame = report_->GetFrame();
  frame->SetColor(clRed);
  frame->SetDrawTop(true);
  frame->SetDrawLeft(true);
  frame->SetDrawRight(true);
  frame->SetDrawBottom(true);
  TBitmap bitmap;
  bitmap.SetSize(report_->GetWidth(), report_->GetHeight());
  report_->PaintTo(bitmap.GetCanvas(), 0, 0);
  const double px = page->GetResolution() / 254.0 * report_->GetZoom() / 100;
  auto at = [&](double tenths) { return static_cast<Integer>(std::lround(tenths * px)); };
  const Integer left = at(page->GetRaw(4)), top = at(page->GetRaw(2));
  const Integer right = report_->GetWidth() - at(page->GetRaw(5)) - 1;
  const Integer bottom = report_->GetHeight() - at(page->GetRaw(0)) - 1;
  const Integer midX = (left + right) / 2, midY = (top + bottom) / 2;
  TCanvas* c = bitmap.GetCanvas();
  EXPECT_EQ(c->GetPixel(midX, top), clRed);
  EXPECT_EQ(c->GetPixel(midX, bottom), clRed);
  EXPECT_EQ(c->GetPixel(left, midY), clRed);
  EXPECT_EQ(c->GetPixel(right, midY), clRed);
  EXPECT_NE(c->GetPixel(midX, midY), clRed);
  // Marks at the end of column 1 and the start of column 2, between the paper's edge and the margin.
  ASSERT_EQ(page->GetRaw(6), 100);
  const Integer space = at(100), w = static_cast<Integer>(std::lround((right + 1 - left - space) / 2.0));
  auto marked = [&](Integer x) {
    for (Integer y = 0; y < top; ++y)
      if (c->GetPixel(x, y) == QRDesignScheme().MarginColor) return true;
    return false;
  };
  EXPECT_TRUE(marked(left + w));
  EXPECT_TRUE(marked(left + w + space));
  EXPECT_FALSE(marked(left + w / 2));
}

// A frameline prints nothing of its own: the band draws its line over the band's printed height at
// the frameline's centre, in the frameline's frame colour.
TEST_F(ReportTest, AFramelineBecomesAVerticalLineAcrossItsBand) {
  TQRBand* band = Band(rbTitle, 20);
  auto* line = new TQRFrameline(form_.get());
  line->SetName(u"Line1");
  line->SetParent(band);
  line->GetSize()->SetLeft(95);
  line->GetSize()->SetTop(5);
  line->GetSize()->SetWidth(10);  // the centre at 100 mm of the band
  line->GetFrame()->SetColor(clRed);
  line->GetFrame()->SetWidth(2);
  report_->Prepare();
  TQRPrinter* printer = report_->GetQRPrinter();
  ASSERT_EQ(printer->GetPageCount(), 1);
  std::unique_ptr<TMetafile> page = printer->GetPage(1);
  TBitmap bitmap;
  bitmap.SetSize(page->GetWidth(), page->GetHeight());
  bitmap.GetCanvas()->Draw(0, 0, page.get());
  const TQRPage* p = report_->GetPage();
  // Red pixels only near the band's centre, from the band's top (the top margin) to its bottom,
  // though the frameline itself begins 5 mm down.
  auto redAt = [&](Extended yTenths) {
    std::vector<Integer> xs;
    const Integer y = printer->YPos(p->GetRaw(2) + yTenths);
    for (Integer x = 0; x < bitmap.GetWidth(); ++x)
      if (bitmap.GetCanvas()->GetPixel(x, y) == clRed) xs.push_back(x);
    return xs;
  };
  const Integer centre = printer->XPos(p->GetRaw(4) + 1000);
  for (const Extended y : {10.0, 100.0, 190.0}) {
    const auto xs = redAt(y);
    ASSERT_FALSE(xs.empty()) << y;
    EXPECT_LE(std::abs(xs.front() - centre), 3) << y;
    EXPECT_LE(std::abs(xs.back() - centre), 3) << y;
  }
  EXPECT_TRUE(redAt(250).empty());  // below the band
}

TEST_F(ReportTest, AnExportRunHandsTheFilterThePageBackgroundAndThePrinterTheReportsSettingsEvents) {
  Label(Band(rbTitle, 10), u"Фон");
  report_->SetBackgroundColor(clYellow);
  report_->GetPrinterSettings()->UseStandardprinter = true;
  int applied = 0;
  report_->OnApplyPrinterSettings = [&](TObject*, bool&, TQRDeviceMode*) { ++applied; };
  // The run's printer lives as long as the run: what it was given is read at the page's end.
  bool standard = false;
  Integer width = 0, height = 0;
  report_->OnEndPage = [&](TCustomRezavOze* r) {
    TQRPrinter* printer = r->GetQRPrinter();
    standard = printer->GetUseStandardPrinter();
    width = QRRound(r->GetPage()->GetRaw(3) * printer->GetXFactor());
    height = QRRound(r->GetPage()->GetRaw(1) * printer->GetYFactor());
    bool cancel = false;
    if (printer->GetPrinterSettings()->OnApplyPrinterSettings)
      printer->GetPrinterSettings()->OnApplyPrinterSettings(nullptr, cancel, nullptr);
  };
  TRecordingFilter filter;
  report_->ExportToFilter(&filter);
  ASSERT_FALSE(filter.Items.empty());
  // The page's colour comes first, a box over the whole sheet without a pen.
  const TRecordedItem& back = filter.Items.front();
  EXPECT_EQ(back.Kind, TRecordedItem::KShape);
  EXPECT_EQ(back.X, 0);
  EXPECT_EQ(back.Y, 0);
  EXPECT_EQ(back.ShapeRec.BrushColor, clYellow);
  EXPECT_EQ(back.ShapeRec.PenStyle, psClear);
  EXPECT_GT(width, 0);
  EXPECT_EQ(back.Width, width);
  EXPECT_EQ(back.Height, height);
  EXPECT_TRUE(standard);
  EXPECT_EQ(applied, 1);
  EXPECT_TRUE(report_->GetAvailable());
  EXPECT_TRUE(report_->GetVisible());
}

TEST_F(ReportTest, TheCharacterRulerMarksTenCharactersAcrossAndEachTextLineDown) {
  report_->GetFont()->SetSize(12);
  report_->SetUnits(Characters);
  report_->GetPage()->SetRuler(true);
  TBitmap bitmap;
  bitmap.SetSize(report_->GetWidth(), report_->GetHeight());
  report_->PaintTo(bitmap.GetCanvas(), 0, 0);
  TCanvas* c = bitmap.GetCanvas();
  const double ppi = 96, across = 80 / 12.0 / 2.54, down = 145.3 / 12.0 / 2.54;
  const Integer x1 = static_cast<Integer>(std::lround(across * ppi / 2.54));  // ten characters
  const Integer y1 = static_cast<Integer>(std::lround(down * ppi / 25.4));    // one text line
  auto silverDown = [&](Integer x) {
    int n = 0;
    for (Integer y = 200; y < 400; ++y) n += c->GetPixel(x, y) == clSilver;
    return n;
  };
  auto silverAcross = [&](Integer y) {
    int n = 0;
    for (Integer x = 150; x < 350; ++x) n += c->GetPixel(x, y) == clSilver;
    return n;
  };
  // Dotted: about every other pixel along the line, none beside it.
  EXPECT_GT(silverDown(x1), 40);
  EXPECT_GT(silverDown(2 * x1), 40);
  EXPECT_EQ(silverDown(x1 + x1 / 2), 0);
  EXPECT_GT(silverAcross(10 * y1), 40);
  EXPECT_EQ(silverAcross(10 * y1 + y1 / 2), 0);
}

// A sub-detail that prints its records with a controller of its own class, as a descendant may.
class TCountingController : public TQRController {
 public:
  using TQRController::TQRController;
  void Execute() override {
    ++Runs;
    TQRController::Execute();
  }
  int Runs = 0;
};

class TCountingSubDetail : public TQRSubDetail {
 public:
  using TQRSubDetail::TQRSubDetail;

 protected:
  std::unique_ptr<TQRController> CreateController() override {
    return std::make_unique<TCountingController>(this);
  }
};

TEST_F(SubDetailTest, ADescendantRunsItsRecordsWithItsOwnController) {
  auto* sub = SubDetailOverTwoRecords<TCountingSubDetail>();
  auto* controller = dynamic_cast<TCountingController*>(sub->GetController());
  ASSERT_TRUE(controller);
  // The controller knows its band, which the report took as master.
  EXPECT_EQ(controller->GetDetail(), sub);
  EXPECT_EQ(controller->GetMaster(), report_);
  EXPECT_EQ(sub->GetMaster(), report_);
  report_->Prepare();
  EXPECT_EQ(Flat(Pages()), (std::vector<std::string>{"m1", "a", "b", "m2", "a", "b"}));
  EXPECT_EQ(controller->Runs, 2);
  // Freed on its own, the band leaves nothing behind for the report's next run.
  delete sub;
  report_->Prepare();
  EXPECT_EQ(Flat(Pages()), (std::vector<std::string>{"m1", "m2"}));
}
