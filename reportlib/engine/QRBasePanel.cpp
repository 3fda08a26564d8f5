// The panel base of reports and bands: zoom, frame, background and rulers of the design surface.
#include "reportlib/engine/QRBasePanel.h"

#include "platform/graphics/Colors.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/Strings.h"
#include "reportlib/engine/QRPrintable.h"

namespace {

// The initialisers follow the field order of TQRDesignScheme: the minor and major ruler styles,
// the minor, major and label colours, then style and colour of the margins and of the band
// outline.
const TQRDesignScheme HighColour{psSolid, psSolid,  0xF9F9F9, 0xF0F0F0, 0x707070,
                                 psDot,   0xFF8080, psDot,    0x606060};
const TQRDesignScheme LowColour{psDot,  psSolid,  0xC0C0C0, 0xC0C0C0, 0xC0C0C0,
                                psDash, 0x808080, psSolid,  0x808080};
// Starts at the rich scheme, so QRDesignScheme returns a usable one even before
// ChooseQRDesignScheme has run.
const TQRDesignScheme* Scheme = &HighColour;

}  // namespace

void ChooseQRDesignScheme(Integer colours) {
  // Exactly 256 colours still counts as low; a negative count means too many to number and takes
  // the rich scheme.
  Scheme = (colours > 256 || colours < 0) ? &HighColour : &LowColour;
}
const TQRDesignScheme& QRDesignScheme() { return *Scheme; }

TQRBasePanel::TQRBasePanel(TComponent* owner) : TCustomPanel(owner), frame_(std::make_unique<TQRFrame>()) {
  frame_->SetParent(this);
}

TQRBasePanel::~TQRBasePanel() = default;

void TQRBasePanel::SetZoom(Integer value) {
  // DrawRuler divides by the zoom, so zero must not get into zoom_.
  if (value == 0) return;
  zoom_ = value;
  for (Integer i = 0; i < GetControlCount(); ++i) {
    TControl* child = GetControl(i);
    // Child panels pass the zoom on to their own children through this same method; other kinds of
    // control are left as they are.
    if (auto* printable = dynamic_cast<TQRPrintable*>(child))
      printable->SetZoom(value);
    else if (auto* panel = dynamic_cast<TQRBasePanel*>(child))
      panel->SetZoom(value);
  }
}

void TQRBasePanel::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(GetEnabled() ? GetColor() : clSilver);
  canvas->FillRect(GetClientRect());
  // Leaves the brush clear, so outlines and text drawn later on this canvas do not fill over the
  // background.
  canvas->GetBrush()->SetStyle(bsClear);
}

void TQRBasePanel::DrawRuler(TQRUnit units, bool withLabels) {
  if (units == Pixels || units == Native) return;
  TCanvas* canvas = GetCanvas();
  const TQRDesignScheme& s = QRDesignScheme();
  canvas->GetFont()->SetName(u"Small Fonts");
  canvas->GetFont()->SetSize(6);
  canvas->GetFont()->SetColor(s.RulerFontColor);
  canvas->GetPen()->SetWidth(1);
  const Extended ppi = 96;
  const Integer w = GetWidth(), h = GetHeight();
  auto draw = [&](TColor color, TPenStyle style, bool vertical, Integer pos, const String& label) {
    canvas->GetPen()->SetColor(color);
    canvas->GetPen()->SetStyle(style);
    if (vertical) {
      canvas->MoveTo(pos, 0);
      canvas->LineTo(pos, h);
      if (withLabels && !label.empty()) canvas->TextOut(pos + 2, 2, label);
    } else {
      canvas->MoveTo(0, pos);
      canvas->LineTo(w, pos);
      if (withLabels && !label.empty()) canvas->TextOut(2, pos + 2, label);
    }
  };
  auto line = [&](bool major, bool vertical, Integer pos, const String& label) {
    draw(major ? s.RulerMajorColor : s.RulerMinorColor, major ? s.RulerMajorStyle : s.RulerMinorStyle,
         vertical, pos, label);
  };
  for (bool vertical : {true, false}) {
    const Integer extent = vertical ? w : h;
    if (units == Inches) {
      // A line each quarter inch: 24 pixels apart at zoom 100. A panel 960 pixels wide then gets
      // 960 / 96 / 100 * 400 = 40 lines, with every fourth one major and numbered in inches.
      const Extended step = ppi / 4 * zoom_ / 100;
      const Integer count = static_cast<Integer>(Round(extent / ppi / zoom_ * 400));
      for (Integer i = 1; i <= count; ++i) {
        const bool major = i % 4 == 0;
        // Below zoom 50 the quarter lines would be less than 12 pixels apart, so just the whole
        // inches remain.
        if (!major && zoom_ < 50) continue;
        line(major, vertical, static_cast<Integer>(Round(i * step)), major ? IntToStr(i / 4) : String());
      }
    } else if (units == Characters) {
      // Dotted lines every ten characters across and every text line down, in the report font's size.
      const Extended size = fontSize_ > 0 ? fontSize_ : 12;
      // For size 12 across, cell is 80 / 12 / 2.54 = 2.62, which puts the ten-character lines
      // about 99 pixels apart; down, 145.3 gives 4.77 and text lines about 18 pixels apart.
      const Extended cell = (vertical ? 80 : 145.3) / size / 2.54;
      const Extended perLine = vertical ? cell * ppi / 2.54 : cell * ppi / 25.4;
      const Integer count = static_cast<Integer>(Round(extent / ppi * 25.4 / cell / (vertical ? 10 : 1)));
      for (Integer i = 1; i <= count; ++i)
        draw(clSilver, psDot, vertical, static_cast<Integer>(Round(i * perLine)),
             IntToStr(vertical ? i * 10 : i));
    } else if (units == MM) {
      // 96 / 5.08 = 18.9 pixels is 5 mm at zoom 100. Each second line is major, so its label i / 2
      // counts centimetres.
      const Extended step = ppi / 5.08 * zoom_ / 100;
      const Integer count = static_cast<Integer>(Round(extent / step));
      for (Integer i = 1; i <= count; ++i) {
        const bool major = i % 2 == 0;
        if (!major && zoom_ < 60) continue;
        line(major, vertical, static_cast<Integer>(Round(i * step)),
             major && zoom_ >= 60 ? IntToStr(i / 2) : String());
      }
    }
  }
  // The rulers may leave a dotted or dashed pen behind; later drawing starts from a solid one.
  canvas->GetPen()->SetStyle(psSolid);
}
