// A report read from a form resource as the report forms keep theirs: bands, labels, field texts,
// system data and the measures in 0.1 mm, then generated.
#include <cstring>

#include "platform/classes/Streaming.h"
#include "platform/classes/Streams.h"
#include "platform/classes/TypInfo.h"
#include "tests/reportlib/engine/ReportTestSupport.h"

namespace {

// Checks that reports survive the form streaming they are stored with. One test reads this form
// text into the fixture's form and runs the resulting report; the other writes a form holding a
// preview controller to a stream and reads it into a second form. Both depend on component names:
// the text refers to its dataset as Data, which has to be on the form before reading, and the
// report finds its controller again by name. The text mixes bands with stored measures and a
// footer with pixel bounds only, so both ways of giving a size are covered.
const char* kReportForm = R"(object ReportForm: TForm
  object RezavOze1: TRezavOze
    DataSet = Data
    Options = [FirstPageHeader, LastPageFooter]
    Page.Columns = 1
    Page.Orientation = poPortrait
    Page.PaperSize = A4
    Page.Values = (
      100.000000000000000000
      2970.000000000000000000
      100.000000000000000000
      2100.000000000000000000
      100.000000000000000000
      100.000000000000000000
      0.000000000000000000)
    PrintIfEmpty = True
    ShowProgress = False
    object QRBand1: TQRBand
      BandType = rbTitle
      Size.Values = (
        100.000000000000000000
        1900.000000000000000000)
      object QRLabel1: TQRLabel
        Caption = 'Отчёт'
        AutoSize = False
        Size.Values = (
          50.000000000000000000
          0.000000000000000000
          0.000000000000000000
          600.000000000000000000)
        FontSize = 12
      end
    end
    object QRBand5: TQRBand
      BandType = rbDetail
      Size.Values = (
        42.000000000000000000
        1900.000000000000000000)
      object QRDBText1: TQRDBText
        DataSet = Data
        DataField = 'name'
        AutoSize = False
        Size.Values = (
          40.000000000000000000
          100.000000000000000000
          0.000000000000000000
          600.000000000000000000)
      end
    end
    object QRBand6: TQRBand
      BandType = rbPageFooter
      Height = 23
      object QRLabel2: TQRLabel
        Left = 100
        Top = 3
        Width = 300
        Height = 17
        Alignment = taRightJustify
        Caption = 'Итого'
        AutoSize = False
      end
      object QRSysData1: TQRSysData
        Data = qrsPageNumber
        Text = 'Стр. '
        Left = 600
        Top = 2
        Width = 60
        Height = 17
      end
    end
  end
end
)";

}  // namespace

TEST_F(ReportTest, AReportReadFromItsFormResourceGenerates) {
  // The fixture's own report gives way to the one in the text, which bears the same name,
  // RezavOze1. The pointer is cleared so that it is not left on freed memory.
  delete report_;
  report_ = nullptr;
  form_->SetName(u"ReportForm");
  Field(u"name", ftString, 20);
  data_->AddRow({u"первая"});
  data_->AddRow({u"вторая"});
  data_->Open();
  TMemoryStream text;
  // The length is in bytes, as the Cyrillic captions take more than one byte a letter, and leaves
  // out the closing zero.
  text.WriteBuffer(kReportForm, static_cast<Integer>(std::strlen(kReportForm)));
  // Writing left the position at the end; reading has to start from the beginning.
  text.SetPosition(0);
  ReadComponentFromStream(&text, form_.get());
  auto* report = dynamic_cast<TRezavOze*>(form_->FindComponent(u"RezavOze1"));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->GetDataSet(), data_);
  EXPECT_EQ(report->GetBandList().size(), 3u);
  auto* label = dynamic_cast<TQRLabel*>(form_->FindComponent(u"QRLabel1"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->GetFont()->GetSize(), 12);
  // The stored values are height, left, top and width in that order, so index 3 is the width: 600
  // tenths, or 60 mm.
  EXPECT_DOUBLE_EQ(label->GetSize()->GetRaw(3), 600);
  // Bounds given in pixels only become measures: 23 pixels are 60.85 tenths of a millimetre.
  auto* footer = dynamic_cast<TQRBand*>(form_->FindComponent(u"QRBand6"));
  EXPECT_NEAR(footer->GetSize()->GetRaw(0), 23 * 254 / 96.0, 0.01);
  // A caption read before AutoSize = False does not fit the label to its text over the stored bounds.
  auto* total = dynamic_cast<TQRLabel*>(form_->FindComponent(u"QRLabel2"));
  ASSERT_TRUE(total);
  EXPECT_EQ(total->GetLeft(), 100);
  EXPECT_EQ(total->GetWidth(), 300);
  // At 96 pixels an inch, 100 pixels are 264.58 tenths of a millimetre and the width of 300 pixels
  // is 793.75.
  EXPECT_NEAR(total->GetSize()->GetRaw(1), 100 * 254 / 96.0, 0.01);
  EXPECT_NEAR(total->GetSize()->GetRaw(3), 300 * 254 / 96.0, 0.01);
  label->SetCaption(u"Отчёт за май");
  report->Prepare();
  TQRPrinter* printer = report->GetQRPrinter();
  ASSERT_EQ(printer->GetPageCount(), 1);
  std::unique_ptr<TMetafile> page = printer->GetPage(1);
  std::vector<std::string> texts;
  for (const TPageText& t : PageTexts(page.get())) texts.push_back(t.Text);
  // The detail band prints once for each of the two rows, and the footer's system data puts its
  // own text before the page number.
  EXPECT_EQ(texts, (std::vector<std::string>{"Отчёт за май", "первая", "вторая", "Итого", "Стр. 1"}));
}

TEST_F(ReportTest, APreviewControllerKeepsEveryPublishedPropertyThroughItsForm) {
  delete data_;  // a test dataset is no class a form can name
  data_ = nullptr;
  form_->SetName(u"ReportForm");
  auto* controller = new TQRPreviewController(form_.get());
  controller->SetName(u"Controller1");
  EXPECT_TRUE(controller->ShowCopyButton && controller->ShowFindButton && controller->ShowThumbs);
  EXPECT_EQ(controller->prevInitWidth, 800);
  EXPECT_EQ(controller->prevInitHeight, 640);
  report_->SetParent(form_.get());
  report_->SetPreviewController(controller);
  // Every property of the controller's own gets a value other than its default.
  std::vector<std::pair<String, Int64>> set;
  Int64 number = 17;
  // The list is taken from the type information, so a newly published property joins the test by
  // itself.
  for (const TPropInfo* info : GetPropList(controller)) {
    // Inherited properties stay as they are; the name, for one, is needed to find the controller
    // again.
    if (info->Owner != TQRPreviewController::StaticClass()) continue;
    const Int64 before = info->GetOrd(controller);
    Int64 value = 0;
    switch (info->PropType->Kind) {
      case tkEnumeration:
        // A two-valued property is flipped, a longer one moves to its next value and wraps round:
        // the last of three, 2, becomes (2 + 1) % 3 = 0. The result stays in range and differs
        // from the value before.
        value = info->PropType->Names.size() == 2
                    ? !before
                    : (before + 1) % static_cast<Int64>(info->PropType->Names.size());
        break;
      default:
        // Numbers go up as 30, 43, 56 and so on, so two properties stored in each other's place
        // would show.
        value = number += 13;
    }
    info->SetOrd(controller, value);
    set.emplace_back(info->Name, value);
  }
  // Publishing or removing a property changes this count, which has to be updated along with it.
  EXPECT_EQ(set.size(), 29u);
  TMemoryStream stream;
  stream.WriteComponent(form_.get());
  stream.SetPosition(0);
  // A second form, so that what is found in it can only have come from the stream.
  TForm back(nullptr, 0);
  stream.ReadComponent(&back);
  auto* read = dynamic_cast<TQRPreviewController*>(back.FindComponent(u"Controller1"));
  ASSERT_TRUE(read);
  for (const auto& [name, value] : set) EXPECT_EQ(GetOrdProp(read, name), value) << U8(name);
  auto* report = dynamic_cast<TRezavOze*>(back.FindComponent(u"RezavOze1"));
  ASSERT_TRUE(report);
  // The reference must lead to the controller just read, not to the one on the first form.
  EXPECT_EQ(report->GetPreviewController(), read);
  // Freeing the controller clears the report's reference.
  delete read;
  EXPECT_EQ(report->GetPreviewController(), nullptr);
}
