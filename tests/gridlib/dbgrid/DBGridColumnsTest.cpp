// The data grid's column model over the test dataset: sort markers and the grid's sort order, width
// limits, aggregate kinds, the stored column order, tab stops, footers with their aggregates, and the
// selection's column ranges, update counter and grid rectangles.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/graphics/ImageList.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Each test gets a fresh form with a grid over four fields and forty records, so nothing carries
// over between tests. The expected values in the tests come from these records: record i holds ID
// i, a NAME ending in i, QTY 3 * i, and FLAG true when i is even. Tests change the grid or its
// columns through setters, then read the result back from the column model or from a picture of
// the grid. Those that add, reorder or delete columns mostly switch them to csCustomized first,
// which replaces the column objects, so columns are looked up by field name when needed instead of
// being kept.
class DBGridColumnModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 800, 400);
    data_ = new TTestDataSet(form_.get());
    data_->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
    data_->GetFieldDefs()->Add(u"NAME", ftString, 20, false);
    data_->GetFieldDefs()->Add(u"QTY", ftInteger, 0, false);
    data_->GetFieldDefs()->Add(u"FLAG", ftBoolean, 0, false);
    // Record 2, for example, is ID 2, QTY 6 and FLAG true. The QTY values add up to 3 * 820 =
    // 2460, which the footer test relies on.
    for (int i = 1; i <= 40; ++i)
      data_->AddRow({Variant(i), Variant(u"Деталь " + IntToStr(i)), Variant(i * 3), Variant(i % 2 == 0)});
    data_->Open();
    grid_ = ShowGridOver(form_.get(), data_, &source_);
  }
  // The dataset was created with the form as its owner, so destroying the form frees it. The raw
  // pointers of the fixture must not be used after this.
  void TearDown() override { form_.reset(); }

  // Searches the current columns on each call, so the answer stays right after the grid has
  // replaced its column objects. When two columns share a field, the one with the lower index is
  // returned; when none is bound to it, the result is nullptr.
  TColumnEh* Col(const String& field) {
    for (Integer i = 0; i < grid_->GetColumns()->GetCount(); ++i)
      if (grid_->GetColumns()->GetColumn(i)->GetFieldName() == field)
        return grid_->GetColumns()->GetColumn(i);
    return nullptr;
  }
  std::vector<String> FieldOrder() {
    std::vector<String> names;
    for (Integer i = 0; i < grid_->GetColumns()->GetCount(); ++i)
      names.push_back(grid_->GetColumns()->GetColumn(i)->GetFieldName());
    return names;
  }
  // Names stand in sort order: the entry at position 0 belongs to the column whose title reports
  // sort index 1.
  std::vector<String> SortList() {
    std::vector<String> names;
    for (Integer i = 0; i < grid_->GetSortMarkedColumns()->GetCount(); ++i)
      names.push_back(grid_->GetSortMarkedColumns()->GetColumn(i)->GetFieldName());
    return names;
  }
  // The options are read into a local set, changed there and written back through the setter, so
  // the other options keep their values.
  void SetMultiSort(bool on) {
    TDBGridEhOptions o = grid_->GetOptionsEh();
    if (on)
      o.Include(dghMultiSortMarking);
    else
      o.Exclude(dghMultiSortMarking);
    grid_->SetOptionsEh(o);
  }

  std::unique_ptr<TForm> form_;
  TTestDataSet* data_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBGridEh* grid_ = nullptr;
};

// The grid hands out its visible-bars list as a column list: the object must be one.
// A derived column makes its own footers and filter-row condition through the factories.
class TOwnPartsColumnEh : public TDBGridColumnEh {
  KIV_CLASS(TOwnPartsColumnEh, TDBGridColumnEh)
 public:
  explicit TOwnPartsColumnEh(TCollection* c) : TDBGridColumnEh(c) {}
  // The base class makes each part and this override only records the pointer; the class frees
  // nothing itself. While a base constructor runs, virtual calls do not reach these overrides, so
  // a recorded pointer shows that the part was made after construction.
  TColumnFooterEh* CreateFooter() override { return footer = TColumnEh::CreateFooter(); }
  TColumnFootersEh* CreateFooters() override { return footers = TColumnEh::CreateFooters(); }
  TSTColumnFilterEh* CreateSTFilter() override { return filter = TColumnEh::CreateSTFilter(); }
  TColumnFooterEh* footer = nullptr;
  TColumnFootersEh* footers = nullptr;
  TSTColumnFilterEh* filter = nullptr;
};

TEST_F(DBGridColumnModelTest, ADerivedColumnHoldsTheFootersAndConditionItsFactoriesMake) {
  // The item class has to be set before Add, because Add makes the new column of that class; the
  // cast below proves it did.
  grid_->GetColumns()->SetItemClass(TOwnPartsColumnEh::StaticClass());
  auto* column = dynamic_cast<TOwnPartsColumnEh*>(grid_->GetColumns()->Add());
  ASSERT_NE(column, nullptr);
  column->SetFieldName(u"QTY");
  EXPECT_EQ(column->GetFooter(), column->footer);
  EXPECT_EQ(column->GetFooters(), column->footers);
  EXPECT_EQ(column->GetSTFilter(), column->filter);
  // The footer made apart still sums its column.
  grid_->SetFooterRowCount(1);
  column->GetFooter()->SetValueType(fvtSum);
  // The sum list is activated only after the footer has its row and its kind, so the total asked
  // for next is computed with this footer included.
  grid_->GetSumList()->SetActive(true);
  EXPECT_EQ(grid_->GetFooterValue(0, column), u"2460");  // 3 * (1 + ... + 40)
}

TEST_F(DBGridColumnModelTest, TheVisibleColumnsAreAColumnListHoldingTheShownColumns) {
  ASSERT_TRUE(grid_->GetVisibleColumns()->InheritsFrom(TColumnsEhList::StaticClass()))
      << StringToUtf8(grid_->GetVisibleColumns()->ClassName());
  // No events are processed after hiding the column: the list of visible columns must already be
  // right when the setter returns.
  Col(u"QTY")->SetVisible(false);
  std::vector<String> shown;
  for (Integer i = 0; i < grid_->GetVisibleColumns()->GetCount(); ++i)
    shown.push_back(grid_->GetVisibleColumns()->GetColumn(i)->GetFieldName());
  EXPECT_EQ(shown, (std::vector<String>{u"ID", u"NAME", u"FLAG"}));
  // A freshly made grid, not yet laid out, answers the same kind.
  TDBGridEh fresh(nullptr);
  EXPECT_TRUE(fresh.GetVisibleColumns()->InheritsFrom(TColumnsEhList::StaticClass()));
}

// Sorting outside the grid: a key pick list shows texts its field does not hold, and sorts by them.
TEST_F(DBGridColumnModelTest, SortValuesAreTheShownValuesAndKeyListsAskForExternalSorting) {
  SetMultiSort(true);
  // Record 2 is current, so the sort values read below are its own: QTY 6 and ID 2.
  data_->SetRecNo(2);
  Col(u"QTY")->GetTitle()->SetSortMarker(smDownEh);
  EXPECT_FALSE(grid_->RequireExternalSorting());
  Variant value;
  // The position passed here counts from 0 in the sort order, while a title's sort index counts
  // from 1.
  grid_->GetSortValue(value, 0);
  EXPECT_EQ(value.AsInteger(), 6);
  // Keys and shown texts are paired by line. The current ID is 2, the second key, so the value to
  // sort by becomes the second text instead of the number.
  Col(u"ID")->GetKeyList()->SetText(u"1\n2");
  Col(u"ID")->GetPickList()->SetText(u"Первая\nВторая");
  Col(u"ID")->GetTitle()->SetSortMarker(smUpEh);
  EXPECT_TRUE(grid_->RequireExternalSorting());
  grid_->GetSortValue(value, 1);
  EXPECT_EQ(value.AsString(), u"Вторая");
  // Two columns are marked, so positions 0 and 1 exist and 2 is the first one out of range.
  EXPECT_THROW(grid_->GetSortValue(value, 2), std::out_of_range);
}

TEST_F(DBGridColumnModelTest, SortMarkersKeepTheGridsSortOrder) {
  SetMultiSort(true);
  Col(u"NAME")->GetTitle()->SetSortMarker(smDownEh);
  Col(u"ID")->GetTitle()->SetSortMarker(smUpEh);
  Col(u"QTY")->GetTitle()->SetSortMarker(smDownEh);
  // Places are given in the order of marking, not of the columns: NAME takes 1, ID takes 2 and QTY
  // takes 3.
  EXPECT_EQ(Col(u"ID")->GetTitle()->GetSortIndex(), 2);
  EXPECT_EQ(SortList(), (std::vector<String>{u"NAME", u"ID", u"QTY"}));
  Col(u"ID")->GetTitle()->SetSortMarker(smDownEh);
  EXPECT_EQ(Col(u"ID")->GetTitle()->GetSortIndex(), 2) << "a change of direction keeps the place";

  // Taking a marker away closes the gap: ID moves from 2 to 1 and QTY from 3 to 2, while NAME
  // reports 0, the index of an unmarked column.
  Col(u"NAME")->GetTitle()->SetSortMarker(smNoneEh);
  EXPECT_EQ(Col(u"NAME")->GetTitle()->GetSortIndex(), 0);
  EXPECT_EQ(Col(u"ID")->GetTitle()->GetSortIndex(), 1);
  EXPECT_EQ(Col(u"QTY")->GetTitle()->GetSortIndex(), 2);
  // Moving ID to place 2 pushes QTY down to 1, so the places remain 1 and 2 without a duplicate.
  Col(u"ID")->GetTitle()->SetSortIndex(2);
  EXPECT_EQ(Col(u"ID")->GetTitle()->GetSortIndex(), 2);
  EXPECT_EQ(Col(u"QTY")->GetTitle()->GetSortIndex(), 1);
  EXPECT_EQ(SortList(), (std::vector<String>{u"QTY", u"ID"}));
  Col(u"FLAG")->GetTitle()->SetSortIndex(1);
  EXPECT_EQ(Col(u"FLAG")->GetTitle()->GetSortIndex(), 0) << "an unmarked column takes no place";

  SetMultiSort(false);
  // With multiple sorting off, marking one column clears the markers of the others, and the new
  // column starts again at place 1.
  Col(u"FLAG")->GetTitle()->SetSortMarker(smUpEh);
  for (const char16_t* other : {u"ID", u"NAME", u"QTY"})
    EXPECT_EQ(Col(other)->GetTitle()->GetSortMarker(), smNoneEh) << StringToUtf8(other);
  EXPECT_EQ(Col(u"FLAG")->GetTitle()->GetSortIndex(), 1);
  EXPECT_EQ(SortList(), (std::vector<String>{u"FLAG"}));
  // The change of state replaces the columns, so the one to delete is looked up after it. FLAG was
  // the only marked column, which is why the list has to end up empty.
  grid_->GetColumns()->SetState(csCustomized);
  delete Col(u"FLAG");
  EXPECT_EQ(grid_->GetSortMarkedColumns()->GetCount(), 0) << "a freed column leaves the sort order";
}

// A number column starts descending.
TEST_F(DBGridColumnModelTest, TitleClicksCycleFromTheCentersFirstState) {
  struct Case {
    bool keepMulti;
    std::vector<TSortMarkerEh> cycle;
  };
  // Without multiple marking the clicks alternate between down and up and never reach the unmarked
  // state. With it the cycle has three states: down, up, none, then down again.
  for (const Case& c : {Case{false, {smDownEh, smUpEh, smDownEh, smUpEh}},
                        Case{true, {smDownEh, smUpEh, smNoneEh, smDownEh}}}) {
    SetMultiSort(c.keepMulti);
    // NAME is marked as a witness: clicks on ID must leave its marker alone when several are kept
    // and clear it otherwise.
    Col(u"NAME")->GetTitle()->SetSortMarker(smUpEh);
    TColumnTitleEh* id = Col(u"ID")->GetTitle();
    id->SetSortMarker(smNoneEh);
    for (size_t i = 0; i < c.cycle.size(); ++i) {
      id->SetNextSortMarkerValue(c.keepMulti);
      EXPECT_EQ(id->GetSortMarker(), c.cycle[i]) << "keepMulti " << c.keepMulti << ", click " << i + 1;
    }
    EXPECT_EQ(Col(u"NAME")->GetTitle()->GetSortMarker(), c.keepMulti ? smUpEh : smNoneEh);
    // Clears the witness so that the next case starts without markers left from this one.
    Col(u"NAME")->GetTitle()->SetSortMarker(smNoneEh);
  }
}

TEST_F(DBGridColumnModelTest, TheSortMarkingRoomDropsTheGlyphThenTheIndexInNarrowColumns) {
  TCanvas* canvas = GetScreenCanvasEh();
  // The index is measured in the font the grid uses for sort indexes; measured in another font,
  // the expected widths would not match the grid's.
  canvas->GetFont()->Assign(DBGridSortIndexFont());
  const Integer digits = canvas->TextWidth(u"12");
  // In the narrow case the glyph is gone and only the index is left, with 2 pixels beside its
  // digits. If that exceeds 16 pixels the index goes too, and the expected room is 0.
  const Integer narrow = 2 + digits <= 16 ? 2 + digits : 0;
  struct Case {
    Integer width;
    bool several;
    Integer room;
  };
  TColumnEh* id = Col(u"ID");
  // One marked column needs room for the glyph alone, since a single marker shows no index.
  // Several marked columns add the width of the digits, until the 20 pixel column forces the glyph
  // out.
  for (Case c : {Case{100, false, 16}, Case{100, true, 16 + digits}, Case{20, true, narrow}}) {
    TDBGridColumnsEh* columns = grid_->GetColumns();
    columns->BeginUpdate();
    for (Integer i = 0; i < columns->GetCount(); ++i) {
      TColumnTitleEh* title = columns->GetColumn(i)->GetTitle();
      const bool marked = title == id->GetTitle() || (c.several && i < 4);
      title->SetSortMarker(marked ? smDownEh : smNoneEh);
      // ID gets place 12 although no more than four columns are marked, so that its index has two
      // digits, the same text that was measured above. Markers and places are set within one
      // update of the columns.
      title->SetSortIndex(title == id->GetTitle() ? 12 : marked ? i + 1 : 0);
    }
    columns->EndUpdate();
    id->SetWidth(c.width);
    EXPECT_EQ(id->GetTitle()->GetSortMarkingWidth(), c.room) << c.width << (c.several ? " several" : " one");
  }
}

TEST_F(DBGridColumnModelTest, WidthsKeepTheirLimitsAndFollowTheFieldUntilSet) {
  TColumnEh* qty = Col(u"QTY");
  const Integer defaultWidth = qty->DefaultWidth();
  // Asking for exactly the default width must not count as setting it. Otherwise the column would
  // stop following its field, which the change of display width below would reveal.
  qty->SetWidth(defaultWidth);
  EXPECT_FALSE(qty->GetAssignedValues().Contains(cvWidth)) << "the default width stores nothing";
  // A negative width is ignored and does not mark the width as set.
  qty->SetWidth(-1);
  EXPECT_FALSE(qty->GetAssignedValues().Contains(cvWidth));
  data_->FieldByName(u"QTY")->SetDisplayWidth(20);
  EXPECT_GT(qty->GetWidth(), defaultWidth) << "an unset width follows the field";

  struct Case {
    Integer minWidth, maxWidth, asked, got;
  };
  // A limit of 0 means no limit. When the limits contradict each other the minimum wins: with a
  // minimum of 150 and a maximum of 100, asking for 120 gives 150.
  for (Case c :
       {Case{0, 0, 120, 120}, Case{0, 100, 120, 100}, Case{50, 0, 20, 50}, Case{150, 100, 120, 150}}) {
    TColumnEh* column = Col(u"NAME");
    // Both limits are cleared first so that those of the previous case cannot affect the setting
    // of the new ones.
    column->SetMinWidth(0);
    column->SetMaxWidth(0);
    column->SetMaxWidth(c.maxWidth);
    column->SetMinWidth(c.minWidth);
    EXPECT_EQ(column->ConstrainWidth(c.asked), c.got) << c.minWidth << ".." << c.maxWidth;
    // The setter must apply the same limits as the plain calculation checked before it.
    column->SetWidth(c.asked);
    EXPECT_EQ(column->GetWidth(), c.got) << c.minWidth << ".." << c.maxWidth;
  }
}

TEST_F(DBGridColumnModelTest, AggregateKindsFollowTheFieldType) {
  struct Case {
    const char16_t* field;
    TGroupFooterValueTypeEh kind;
    bool allowed;
  };
  // A boolean field can be summed but not averaged, and text can be counted or compared for a
  // maximum but not summed. The kind for no aggregate is refused even for a number.
  const Case cases[] = {
      {u"QTY", gfvSumEh, true},   {u"QTY", gfvAvgEh, true},   {u"FLAG", gfvSumEh, true},
      {u"FLAG", gfvAvgEh, false}, {u"NAME", gfvSumEh, false}, {u"NAME", gfvCountEh, true},
      {u"NAME", gfvMaxEh, true},  {u"QTY", gfvNonEh, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Col(c.field)->CanApplyAggregateFunction(c.kind), c.allowed)
        << StringToUtf8(c.field) << " kind " << c.kind;
  // A column without a field refuses even counting, which the text column above allows.
  TColumnEh* unbound = grid_->GetColumns()->Add();
  EXPECT_FALSE(unbound->CanApplyAggregateFunction(gfvCountEh));
}

// Names that match no column keep their place in the count; more names than columns, as a layout
// saved before columns were removed has, are no error.
TEST_F(DBGridColumnModelTest, TheStoredColumnOrderMovesNamedColumnsAndSkipsTheRest) {
  InitDBGridEhUnit();
  TClass interceptorClass = GetPropertyInterceptorClassEh(TDBGridColumnsEh::StaticClass());
  ASSERT_EQ(interceptorClass, TColumnsEhPropertyInterceptor::StaticClass());
  // Columns the grid makes by itself follow the dataset's field order.
  grid_->GetColumns()->SetState(csCustomized);
  // Reading the order gives each name in quotes, while writing it accepts names with or without
  // them, as the cases below show.
  TColumnsEhPropertyInterceptor interceptor(grid_->GetColumns());
  EXPECT_EQ(interceptor.GetColumnsIndex(), u"\"ID\",\"NAME\",\"QTY\",\"FLAG\"");
  struct Case {
    const char16_t* stored;
    std::vector<String> order;
  };
  // Each name is moved to its position in the list, one after another. In PRICE,QTY the unknown
  // name uses up position 0, so QTY goes to 1. In NAME,NAME the column goes first to 0 and then to
  // 1, which brings back the starting order.
  const Case cases[] = {
      {u"QTY,ID", {u"QTY", u"ID", u"NAME", u"FLAG"}},
      {u"PRICE,QTY", {u"ID", u"QTY", u"NAME", u"FLAG"}},
      {u"\"FLAG\",\"QTY\",\"NAME\",\"ID\",\"PRICE\",\"SUM\"", {u"FLAG", u"QTY", u"NAME", u"ID"}},
      {u"NAME,NAME", {u"ID", u"NAME", u"QTY", u"FLAG"}},
  };
  for (const Case& c : cases) {
    // Restores the starting order, since each expected result is worked out from ID, NAME, QTY,
    // FLAG.
    interceptor.SetColumnsIndex(u"ID,NAME,QTY,FLAG");
    ASSERT_NO_THROW(interceptor.SetColumnsIndex(c.stored)) << StringToUtf8(c.stored);
    EXPECT_EQ(FieldOrder(), c.order) << StringToUtf8(c.stored);
    // The columns' update counter must be back at 0 after every write, also when names matched
    // nothing; a leftover count would hold back later updates.
    EXPECT_EQ(grid_->GetColumns()->GetUpdateCount(), 0);
  }
}

TEST_F(DBGridColumnModelTest, AStoredWidthGoesBeforeTheFittingWhileTheGridFitsWidths) {
  TColumnEhPropertyInterceptor interceptor(Col(u"NAME"));
  interceptor.SetWidth(90);
  EXPECT_EQ(Col(u"NAME")->GetWidth(), 90);
  // From here on a stored width lands in the initial width, from which the grid does its fitting.
  // Before this call the same setter changed the shown width directly.
  grid_->SetAutoFitColWidths(true);
  interceptor.SetWidth(250);
  EXPECT_EQ(Col(u"NAME")->GetInitWidth(), 250);
  EXPECT_NE(Col(u"NAME")->GetWidth(), 250) << "the fitting decides the shown width";
}

TEST_F(DBGridColumnModelTest, TabSkipsColumnsThatTakeNoInput) {
  TDBGridColumnsEh* columns = grid_->GetColumns();
  // NAME is read-only and FLAG is hidden, which leaves ID and QTY as the only tab stops.
  Col(u"NAME")->SetReadOnly(true);
  Col(u"FLAG")->SetVisible(false);
  EXPECT_EQ(columns->GetFirstTabColumn(), Col(u"ID"));
  EXPECT_EQ(columns->GetNextTabColumn(Col(u"ID"), true), Col(u"QTY"));
  // The search does not wrap round: from the last stop going forward the same column comes back,
  // not the first one and not nullptr.
  EXPECT_EQ(columns->GetNextTabColumn(Col(u"QTY"), true), Col(u"QTY")) << "no further stop";
  EXPECT_EQ(columns->GetNextTabColumn(Col(u"QTY"), false), Col(u"ID"));
  EXPECT_EQ(columns->GetLastTabColumn(), Col(u"QTY"));
  // The visible columns are ID, NAME and QTY. The last two become contra columns, so ID is the
  // only stop left, and once it is read-only there is none and the answer is nullptr.
  grid_->SetContraColCountProp(2);
  EXPECT_EQ(columns->GetLastTabColumn(), Col(u"ID")) << "the contra columns are no tab stops";
  Col(u"ID")->SetReadOnly(true);
  EXPECT_EQ(columns->GetLastTabColumn(), nullptr);
}

TEST_F(DBGridColumnModelTest, FootersKeepTheirAggregateInStepWithKindAndField) {
  TDBSumCollection* sums = grid_->GetSumList()->GetSumCollection();
  TColumnFooterEh* footer = Col(u"QTY")->GetFooter();
  footer->SetValueType(fvtSum);
  ASSERT_NE(footer->GetDBSum(), nullptr);
  EXPECT_EQ(footer->GetDBSum()->GetGroupOperation(), goSum);
  EXPECT_EQ(footer->GetDBSum()->GetFieldName(), u"QTY");
  // A kind that needs no aggregate must also remove the footer's entry from the shared collection,
  // or the grid would go on computing a sum nobody shows.
  footer->SetValueType(fvtStaticText);
  EXPECT_EQ(footer->GetDBSum(), nullptr);
  EXPECT_EQ(sums->GetCount(), 0);
  footer->SetValueType(fvtAvg);
  ASSERT_NE(footer->GetDBSum(), nullptr);
  EXPECT_EQ(footer->GetDBSum()->GetGroupOperation(), goAvg);
  // A field name set on the footer takes precedence over that of its column, and the existing
  // aggregate is aimed at it.
  footer->SetFieldName(u"ID");
  EXPECT_EQ(footer->GetDBSum()->GetFieldName(), u"ID");
  footer->SetFieldName(u"");
  Col(u"QTY")->SetFieldName(u"ID");
  Col(u"QTY")->GetField();
  EXPECT_EQ(footer->GetDBSum()->GetFieldName(), u"ID") << "binding another field re-aims the average";
  footer->SetValueType(fvtCount);
  EXPECT_EQ(footer->GetDBSum()->GetGroupOperation(), goCount);
  EXPECT_EQ(footer->GetDBSum()->GetFieldName(), u"");

  // Only the main footers tell what kinds the grid shows.
  TColumnFooterEh* extra = Col(u"NAME")->GetFooters()->Add();
  extra->SetValueType(fvtAvg);
  // The only average belongs to an additional footer of NAME, so it is not reported. The count is
  // reported because it belongs to the main footer of QTY.
  EXPECT_FALSE(grid_->GetColumns()->ExistFooterValueType(fvtAvg));
  EXPECT_TRUE(grid_->GetColumns()->ExistFooterValueType(fvtCount));
  // Additional footers are used first by row, and the main footer answers for the row after them:
  // row 0 gives the added one and row 1 the main one.
  EXPECT_EQ(Col(u"NAME")->UsedFooter(0), extra);
  EXPECT_EQ(Col(u"NAME")->UsedFooter(1), Col(u"NAME")->GetFooter());

  // Only what the source set arrives as set.
  TColumnFooterEh* target = Col(u"ID")->GetFooter();
  extra->SetAlignment(taCenter);
  // The target receives the alignment and the kind but no footer colour, because the source never
  // set one. It also has to get an aggregate for the average it now shows.
  target->Assign(extra);
  EXPECT_EQ(target->GetAlignment(), taCenter);
  EXPECT_FALSE(target->GetAssignedValues().Contains(cvFooterColor));
  EXPECT_EQ(target->GetValueType(), fvtAvg);
  EXPECT_NE(target->GetDBSum(), nullptr);
}

TEST_F(DBGridColumnModelTest, UnsetValuesFollowTheGridUntilSet) {
  TColumnTitleEh* title = Col(u"NAME")->GetTitle();
  EXPECT_EQ(title->GetAlignment(), taLeftJustify);
  grid_->GetTitleParams()->SetMultiTitle(true);
  EXPECT_EQ(title->GetAlignment(), taCenter) << "multi-level titles centre unset alignments";
  grid_->GetColumnDefValues()->GetTitle()->SetShowImageAndText(true);
  EXPECT_TRUE(title->GetShowImageAndText());
  title->SetShowImageAndText(false);
  EXPECT_FALSE(title->GetShowImageAndText());
  EXPECT_TRUE(title->GetShowImageAndTextStored());

  // A title picture takes room while its list lives.
  auto* images = new TImageList(form_.get(), 16, 16);
  title->SetImageIndex(0);
  grid_->GetTitleParams()->SetImages(images);
  // The images are 16 pixels wide, and 2 more are kept beside the picture.
  EXPECT_EQ(title->ImageAreaWidth(), 18);
  // The title's image index is still 0 afterwards. The room disappears because the grid drops its
  // pointer when the list is destroyed; a pointer left behind would be dangling.
  delete images;
  EXPECT_EQ(grid_->GetTitleParams()->GetImages(), nullptr);
  EXPECT_EQ(title->ImageAreaWidth(), 0);

  TGridEmptyDataInfoEh* info = grid_->GetEmptyDataInfo();
  EXPECT_EQ(info->GetFont()->GetColor(), clGray);
  grid_->GetFont()->SetSize(14);
  // The font follows the grid's size until a size of its own is set below; that ends the
  // following, so the later change to 9 leaves it at 20.
  EXPECT_EQ(info->GetFont()->GetSize(), 14);
  EXPECT_EQ(info->GetFont()->GetColor(), clGray) << "the grid's colour is not taken";
  info->GetFont()->SetSize(20);
  EXPECT_FALSE(info->GetParentFont());
  grid_->GetFont()->SetSize(9);
  EXPECT_EQ(info->GetFont()->GetSize(), 20);
}

// "Нет данных" over an open empty dataset, grey, in the middle of the data area; long texts wrap.
TEST_F(DBGridColumnModelTest, TheEmptyDataTextStandsInTheMiddleOfTheDataArea) {
  auto* empty = new TTestDataSet(form_.get());
  empty->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
  empty->Open();
  // The grid is moved to a dataset that is open but has no records, the state in which the text
  // may appear once it is activated.
  source_->SetDataSet(empty);
  ProcessPendingEvents();
  TGridEmptyDataInfoEh* info = grid_->GetEmptyDataInfo();
  EXPECT_FALSE(info->Showing()) << "not active";
  info->SetActive(true);
  ASSERT_TRUE(info->Showing());
  EXPECT_EQ(info->GetDisplayText(), u"Нет данных");

  const TRect first = grid_->CellRect(grid_->GetIndicatorOffset(), grid_->TopDataOffset(), false);
  const TRect client = grid_->GetClientRect();
  const TRect rect = info->GetDrawRect();
  // The data area ends where the scroll bar (or the footers) begin.
  const Integer right = grid_->GetHorzAxis()->GetContraStart(),
                bottom = grid_->GetVertAxis()->GetContraStart();
  EXPECT_LE(right, client.Right);
  // The sums of opposite edges are compared, which is twice the centre and avoids halving. A
  // tolerance of 3 therefore allows the centre to be off by 1.5 pixels.
  EXPECT_NEAR(rect.Left + rect.Right, first.Left + right, 3) << "centred across";
  EXPECT_NEAR(rect.Top + rect.Bottom, first.Top + bottom, 3) << "centred down";
  std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
  auto greyIn = [&](const TRect& r) {
    for (Integer x = r.Left; x < r.Right; ++x)
      for (Integer y = r.Top; y < r.Bottom; ++y) {
        const TColorRef c = ColorToRGB(PixelAt(picture.get(), x, y));
        const Integer r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        // Grey, not the tint of the current cell's selection.
        if (r < 0xC0 && r > 0x40 && std::abs(r - g) < 12 && std::abs(r - b) < 12) return true;
      }
    return false;
  };
  EXPECT_TRUE(greyIn(rect)) << "the text is drawn";
  // A patch in the corner of the first cell, away from the centred text, proves that the grey
  // pixels found before are not spread over the whole area.
  EXPECT_FALSE(greyIn(TRect(first.Left + 2, first.Top + 2, first.Left + 30, first.Top + 12)))
      << "and only there";

  info->SetText(String(60, u'Ш') + u" " + String(60, u'Щ') + u" " + String(60, u'Ж'));
  const TRect wrapped = info->GetDrawRect();
  // The text is limited to the width of the data area less 20 pixels; the 1 is tolerance.
  EXPECT_LE(wrapped.Width(), right - first.Left - 20 + 1);
  EXPECT_GT(wrapped.Height(), 2 * (rect.Height() - 2)) << "wrapped over several lines";
  empty->Close();
  EXPECT_FALSE(info->Showing()) << "a closed dataset shows nothing";
}

// Six columns over the four fields, indexes 0 to 5.
TEST_F(DBGridColumnModelTest, ShiftClicksGrowAndShrinkTheColumnRange) {
  TDBGridColumnsEh* columns = grid_->GetColumns();
  columns->SetState(csCustomized);
  // Two columns now share a field with earlier ones, so this test identifies columns by index and
  // not by field name.
  columns->Add()->SetFieldName(u"ID");
  columns->Add()->SetFieldName(u"NAME");
  ASSERT_EQ(columns->GetCount(), 6);
  TDBGridEhSelectionCols* cols = grid_->GetSelection()->GetColumns();
  auto selected = [&] {
    std::vector<Integer> indexes;
    for (Integer i = 0; i < cols->GetCount(); ++i) indexes.push_back(cols->GetColumn(i)->GetIndex());
    return indexes;
  };
  int notices = 0;
  grid_->OnSelectionChanged = [&notices](TObject*) { ++notices; };
  struct Step {
    const char* what;
    std::function<void()> run;
    std::vector<Integer> after;
  };
  auto col = [columns](Integer i) { return columns->GetColumn(i); };
  // The steps build on each other. Clicking 2 fixes the start of the range: shift at 5 gives 2 to
  // 5, at 4 shrinks it, and at 0 turns it to the other side. After ctrl takes 2 out, shift at 4
  // takes out 3 and 4 as well and leaves only 1. Columns added as 5 and then 3 are still listed in
  // index order.
  const Step steps[] = {
      {"click 2", [&] { cols->Select(col(2), false); }, {2}},
      {"shift 5", [&] { cols->SelectShift(col(5)); }, {2, 3, 4, 5}},
      {"shift 4", [&] { cols->SelectShift(col(4)); }, {2, 3, 4}},
      {"shift 0", [&] { cols->SelectShift(col(0)); }, {0, 1, 2}},
      {"click 1", [&] { cols->Select(col(1), false); }, {1}},
      {"shift 4 again", [&] { cols->SelectShift(col(4)); }, {1, 2, 3, 4}},
      {"ctrl 2 off", [&] { cols->InvertSelect(col(2)); }, {1, 3, 4}},
      {"shift 4 deselects", [&] { cols->SelectShift(col(4)); }, {1}},
      {"add between",
       [&] {
         cols->AddColumn(col(5));
         cols->AddColumn(col(3));
       },
       {1, 3, 5}},
  };
  for (const Step& s : steps) {
    notices = 0;
    s.run();
    EXPECT_EQ(selected(), s.after) << s.what;
    EXPECT_GT(notices, 0) << s.what;
    EXPECT_EQ(grid_->GetSelection()->GetSelectionType(), gstColumns) << s.what;
  }
  // Columns 1, 3 and 5 are selected, but the rectangle runs from the first to the last and so
  // covers 2 and 4 too.
  const TGridRect rect = grid_->GetSelection()->SelectionToGridRect();
  EXPECT_EQ(rect.Left, grid_->DataColToGridCol(1));
  EXPECT_EQ(rect.Right, grid_->DataColToGridCol(5));
  // Column -1 stands for the indicator, which belongs to no column selection but counts as
  // selected when everything is.
  EXPECT_FALSE(grid_->GetSelection()->DataCellSelected(-1, data_->GetBookmark())) << "the indicator";
  grid_->GetSelection()->SelectAll();
  EXPECT_TRUE(grid_->GetSelection()->DataCellSelected(-1, data_->GetBookmark()));
}

TEST_F(DBGridColumnModelTest, SelectionNoticesWaitForTheUpdatesEndAlsoAfterAFailure) {
  TDBGridOptions o = grid_->GetDBOptions();
  o.Include(dgMultiSelect);
  grid_->SetDBOptions(o);
  int notices = 0, items = 0;
  grid_->OnSelectionChanged = [&notices](TObject*) { ++notices; };
  grid_->OnSelectedRowsItemChanged = [&items](TObject*, const TBookmark&, TListNotification) { ++items; };
  TDBGridEhSelection* selection = grid_->GetSelection();
  TBookmarkListEh* rows = grid_->GetSelectedRows();
  selection->BeginUpdate();
  // Three rows are selected inside one update. The general notice waits for its end, while the
  // notice for single bookmarks comes once for each of the three.
  for (Integer recNo : {2, 4, 5}) {
    data_->SetRecNo(recNo);
    rows->SetCurrentRowSelected(true);
  }
  EXPECT_EQ(notices, 0);
  selection->EndUpdate();
  EXPECT_EQ(notices, 1) << "one notice for the batch";
  EXPECT_EQ(items, 3) << "one per bookmark";

  // The rows on screen from the first to the last selected one.
  data_->First();
  ProcessPendingEvents();
  // Record 1 is on the top data row, so records 2 and 5 are 1 and 4 rows below it. Record 3 lies
  // inside the rectangle without being selected.
  const TGridRect rect = selection->SelectionToGridRect();
  EXPECT_EQ(rect.Top, grid_->TopDataOffset() + 1);
  EXPECT_EQ(rect.Bottom, grid_->TopDataOffset() + 4);

  notices = 0;
  // The rows are cleared before the exception, so there is a change to report. Update must release
  // its counter, report that change and still let the exception through.
  EXPECT_THROW(selection->Update([&] {
    rows->Clear();
    throw std::runtime_error("the batch fails");
  }),
               std::runtime_error);
  EXPECT_EQ(selection->GetUpdateCount(), 0) << "the counter is released";
  EXPECT_EQ(notices, 1) << "the held-back change is told";
  // The notice count is not reset here, so the 2 expected below is the one from the failed batch
  // plus one for this batch.
  selection->BeginUpdate();
  selection->SelectAll();
  selection->EndUpdate();
  EXPECT_EQ(notices, 2) << "notices are not stuck behind a counter";
}

TEST(DBGridFilterOperandText, ListOperandsBecomeQuotedCommaText) {
  struct Case {
    Variant value;
    const char16_t* text;
  };
  // A single value is written as it is, while elements of a list are quoted, numbers included. A
  // quote inside an element is doubled so that it does not end the text early.
  const Case cases[] = {
      {Variant(5), u"5"},
      {VarArrayOf({Variant(u"Сталь"), Variant(2)}), u"'Сталь','2'"},
      {VarArrayOf(std::vector<Variant>{}), u""},
      {VarArrayOf({Variant(u"O'Brien"), Variant(u"Сыр")}), u"'O''Brien','Сыр'"},
  };
  for (const Case& c : cases) EXPECT_EQ(VarListToTextEh(c.value), String(c.text));
}

// Registered texts are marked in the cells of their columns, in their colour, until they leave the
// grid; a text freed while registered takes itself out.
TEST_F(DBGridColumnModelTest, RegisteredTextsAreMarkedInTheirColumnsCells) {
  // Makes record 5 current, away from the top data row whose cells are examined. Every NAME begins
  // with the searched word, so the match does not depend on which record stands there.
  data_->Locate(u"ID", Variant(5), {});
  // The column's index is added to the indicator offset, which gives the right cell only while no
  // column before it is hidden.
  const TGridCoord nameCell{grid_->GetIndicatorOffset() + Col(u"NAME")->GetIndex(), grid_->TopDataOffset()};
  const TGridCoord qtyCell{grid_->GetIndicatorOffset() + Col(u"QTY")->GetIndex(), grid_->TopDataOffset()};
  auto greenIn = [&](const TGridCoord& cell) {
    std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
    const TRect r = grid_->CellRect(cell.X, cell.Y, false);
    Integer count = 0;
    for (Integer x = r.Left; x < r.Right; ++x)
      for (Integer y = r.Top; y < r.Bottom; ++y)
        if (ColorToRGB(PixelAt(picture.get(), x, y)) == ColorToRGB(clLime)) ++count;
    return count;
  };
  EXPECT_EQ(greenIn(nameCell), 0);
  auto params = std::make_unique<TGridHighlightTextParamsEh>();
  params->Text = u"деталь";
  params->Color = clLime;
  params->GetColumnsList()->Add(Col(u"NAME"));
  grid_->RegisterHighlightTextParams(params.get());
  // Registering the same object again must not add a second entry, or taking it out once would
  // leave it marked.
  grid_->RegisterHighlightTextParams(params.get());
  EXPECT_EQ(grid_->GetHighlightTextParamsList().size(), 1u);
  EXPECT_GT(greenIn(nameCell), 20) << "case is ignored by default";
  EXPECT_EQ(greenIn(qtyCell), 0) << "only the listed columns";
  params->CaseInsensitivity = false;
  // The change was made on the text object alone, so the test asks the grid to repaint before it
  // takes the next picture.
  grid_->Invalidate();
  EXPECT_EQ(greenIn(nameCell), 0);
  params->Text = u"Деталь";
  grid_->Invalidate();
  EXPECT_GT(greenIn(nameCell), 20);
  grid_->UnregisterHighlightTextParams(params.get());
  EXPECT_EQ(greenIn(nameCell), 0);
  grid_->RegisterHighlightTextParams(params.get());
  // The grid was given a plain pointer and does not own the text. Destroying the object while it
  // is registered must remove the entry, because the next painting would otherwise use freed
  // memory.
  params.reset();
  EXPECT_TRUE(grid_->GetHighlightTextParamsList().empty());
  EXPECT_EQ(greenIn(nameCell), 0);
}

}  // namespace
