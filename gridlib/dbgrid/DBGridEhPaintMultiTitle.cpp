// Multi-level titles: captions split by "|" become a tree of group titles over the column titles;
// neighbouring columns whose captions begin alike share one group title spanning them.
#include <algorithm>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/graphics/ImageList.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// The first part of a caption and where its second part begins (npos without one). Runs of "|" count
// as one separator and leading ones are skipped.
struct CaptionParts {
  String first;
  size_t secondStart = String::npos;
};

CaptionParts SplitCaption(const String& text) {
  CaptionParts parts;
  size_t i = 0;
  while (i < text.size() && text[i] == u'|') ++i;
  const size_t start = i;
  while (i < text.size() && text[i] != u'|') ++i;
  parts.first = text.substr(start, i - start);
  while (i < text.size() && text[i] == u'|') ++i;
  if (i < text.size()) parts.secondStart = i;
  return parts;
}

}  // namespace

bool TCustomDBGridEh::IsUseMultiTitle() const { return titleParams_->GetMultiTitle(); }

Integer TCustomDBGridEh::LeafOf(Integer columnIndex) const {
  if (!IsUseMultiTitle() || columnIndex < 0 || static_cast<size_t>(columnIndex) >= leafOfColumn_.size())
    return -1;
  return leafOfColumn_[static_cast<size_t>(columnIndex)];
}

Integer TCustomDBGridEh::GetDepth(Integer node) const {
  Integer depth = 0;
  for (Integer p = node; p > 0; p = headTree_[static_cast<size_t>(p)].Parent) ++depth;
  return depth;
}

Integer TCustomDBGridEh::Union(Integer from, Integer to, const String& text, Integer height) {
  const Integer parent = headTree_[static_cast<size_t>(from)].Parent;
  if (from != to && headTree_[static_cast<size_t>(to)].Parent != parent) throw Exception(u"ATo not in level");
  std::vector<Integer>& siblings = headTree_[static_cast<size_t>(parent)].Items;
  const auto at = std::find(siblings.begin(), siblings.end(), from);
  const auto last = std::find(at, siblings.end(), to);
  if (last == siblings.end()) throw Exception(u"ATo not in level");
  const Integer group = static_cast<Integer>(headTree_.size());
  TDBGridMultiTitleNodeEh node;
  node.Text = text;
  node.NodeType = gmtnSuperTitleEh;
  node.Parent = parent;
  node.Height = height;
  node.VLineWidth = headTree_[static_cast<size_t>(to)].VLineWidth;
  node.Items.assign(at, last + 1);
  *at = group;
  siblings.erase(at + 1, last + 1);
  // Each child brings its width and the line at its right; the group's own line stands at the last
  // child's, so the group is as wide as its children and the lines between them.
  Integer sum = 0;
  for (const Integer child : node.Items) {
    TDBGridMultiTitleNodeEh& c = headTree_[static_cast<size_t>(child)];
    c.Parent = group;
    c.Height -= height;
    sum += node.VLineWidth + c.Width;
  }
  node.Width = node.VLineWidth > 0 ? sum - node.VLineWidth : sum;
  headTree_.push_back(node);
  return group;
}

void TCustomDBGridEh::CreateFieldTree(Integer leafHeight) {
  headTree_.clear();
  leafOfColumn_.clear();
  headTree_.emplace_back();  // the root
  TDBGridColumnsEh* columns = GetColumns();
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    TColumnEh* column = columns->GetColumn(i);
    TDBGridMultiTitleNodeEh leaf;
    leaf.Text = column->GetTitle()->GetCaption();
    leaf.Column = column;
    leaf.NodeType = gmtnColumnTitleEh;
    leaf.Parent = 0;
    leaf.Height = leafHeight;
    // The title's width leaves out its vertical line, which the grid line or the title's own draws; a
    // hidden column's width offsets that line, so it widens no group.
    const bool colLines = options_.Contains(dgColLines);
    leaf.Width = column->GetVisible() ? column->GetFullWidth() : (colLines ? -1 : 0);
    leaf.WIndent = column->GetTitle()->GetSortMarker() != smNoneEh ? 16 : 0;
    // A filter button that always shows takes its room from the caption, which wraps the sooner.
    const Integer filterButton = column->GetTitle()->GetFilterButtonAreaWidth();
    if (filterButton > 0 && stFilter_ && stFilter_->GetFilterButtonDrawTime() == fbdtAlwaysEh)
      leaf.WIndent += filterButton;
    leaf.VLineWidth = titleParams_->GetVertLines() ? 1 : 0;
    if (leaf.VLineWidth > 0 && !colLines) --leaf.Width;
    if (leaf.VLineWidth == 0 && colLines) ++leaf.Width;
    headTree_[0].Items.push_back(static_cast<Integer>(headTree_.size()));
    leafOfColumn_.push_back(static_cast<Integer>(headTree_.size()));
    headTree_.push_back(leaf);
  }
  // Each pass groups the first run of leaves sharing a first part, until no caption has two parts.
  // A run stays among siblings: equal first parts under different groups make separate titles.
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t k = 0; k < leafOfColumn_.size() && !changed; ++k) {
      const Integer from = leafOfColumn_[k];
      const CaptionParts parts = SplitCaption(headTree_[static_cast<size_t>(from)].Text);
      if (parts.secondStart == String::npos) continue;
      size_t last = k;
      while (last + 1 < leafOfColumn_.size()) {
        const Integer next = leafOfColumn_[last + 1];
        const CaptionParts nextParts = SplitCaption(headTree_[static_cast<size_t>(next)].Text);
        if (nextParts.secondStart == String::npos || nextParts.first != parts.first ||
            headTree_[static_cast<size_t>(next)].Parent != headTree_[static_cast<size_t>(from)].Parent)
          break;
        ++last;
      }
      for (size_t j = k; j <= last; ++j) {
        String& text = headTree_[static_cast<size_t>(leafOfColumn_[j])].Text;
        text = text.substr(SplitCaption(text).secondStart);
      }
      Union(from, leafOfColumn_[last], parts.first, 20);
      changed = true;
    }
  }
}

Integer TCustomDBGridEh::CalcTitleTreeHeights(Integer nodeIndex) {
  const std::vector<Integer> items = headTree_[static_cast<size_t>(nodeIndex)].Items;
  if (items.empty()) return 0;
  TCanvas* canvas = GetScreenCanvasEh();
  const bool solid = titleParams_->GetActualFillStyle() == cfstSolidEh;
  TCustomImageList* images = GetTitleImages();
  // The band under a node: each child's own wrapped text height plus the title margin, plus its
  // subtree's band; the tallest wins. A leaf spans the whole band, a group's own row takes the slack.
  Integer result = 0;
  std::vector<Integer> subs;
  for (size_t i = 0; i < items.size(); ++i) {
    const Integer child = items[i];
    const Integer sub = headTree_[static_cast<size_t>(child)].Items.empty() ? 0 : CalcTitleTreeHeights(child);
    subs.push_back(sub);
    const TDBGridMultiTitleNodeEh& c = headTree_[static_cast<size_t>(child)];
    TColumnTitleEh* title = c.Column ? static_cast<TColumnEh*>(c.Column)->GetTitle() : nullptr;
    canvas->GetFont()->Assign(title ? title->GetFont() : titleParams_->GetFont());
    Integer extra = 0;
    if (solid) extra = title ? (GetFlat() ? 3 : 2) : (GetFlat() && i > 0 ? 1 : 0);
    TRect textRect(title ? title->ImageAreaWidth() : 0, 0, c.Width - 4 - c.WIndent - extra, 0);
    if (textRect.Right <= textRect.Left) textRect.Right = textRect.Left + 1;
    // A first title showing only its picture measures one space.
    const bool imageOnly =
        i == 0 && title && images && title->GetImageIndex() != -1 && !title->GetShowImageAndText();
    const String text = c.Text.empty() || imageOnly ? String(1, u' ') : c.Text;
    Integer own = 0;
    if (title && title->GetOrientation() == tohVertical) {
      own = c.Width <= 0 ? 0 : canvas->TextWidth(text) + 6;
    } else {
      if (c.Width > 0)
        own = DrawText(canvas->GetHandle(), text.c_str(), static_cast<Integer>(text.size()), &textRect,
                       DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      own += titleParams_->GetVTitleMargin();
    }
    Integer band = own > 0 ? sub + own : sub;
    if (titleParams_->GetBorderInFillStyle() && nodeIndex == 0) ++band;
    result = std::max(result, band);
  }
  for (size_t i = 0; i < items.size(); ++i) {
    TDBGridMultiTitleNodeEh& c = headTree_[static_cast<size_t>(items[i])];
    c.Height = c.Column ? result : result - subs[i];
  }
  headTree_[static_cast<size_t>(nodeIndex)].Height = result;
  return result;
}

Integer TCustomDBGridEh::BuildMultiTitleTree(Integer titleHeight) {
  headTree_.clear();
  leafOfColumn_.clear();
  if (!IsUseMultiTitle()) return titleHeight;
  CreateFieldTree(titleHeight);
  TCanvas* canvas = GetScreenCanvasEh();
  TFont savedFont;
  savedFont.Assign(canvas->GetFont());
  auto restoreFont = MakeScopeExit([&] { canvas->GetFont()->Assign(&savedFont); });
  Integer height = CalcTitleTreeHeights(0) - 1;
  const bool rowLines = options_.Contains(dgRowLines);
  if (!rowLines && titleParams_->GetHorzLines()) ++height;
  if (rowLines && !titleParams_->GetHorzLines()) --height;
  if (titleParams_->GetBorderInFillStyle()) --height;
  return std::max(1, height);
}

// The group titles above a leaf, each painted once per paint by the first of its leaves painted.
void TCustomDBGridEh::PaintSuperTitles(Integer leaf, const TRect& leafRect) {
  TCanvas* canvas = GetCanvas();
  TRect childRect = leafRect;
  Integer child = leaf;
  const TColor darkLine = GetGridLineColors()->GetDarkColor();
  for (Integer p = headTree_[static_cast<size_t>(leaf)].Parent; p > 0;
       p = headTree_[static_cast<size_t>(p)].Parent) {
    TDBGridMultiTitleNodeEh& node = headTree_[static_cast<size_t>(p)];
    Integer left = childRect.Left;
    // A title's cell is its width and its vertical line.
    const auto span = [this](Integer n) {
      return headTree_[static_cast<size_t>(n)].Width + headTree_[static_cast<size_t>(n)].VLineWidth;
    };
    for (const Integer sibling : node.Items) {
      if (sibling == child) break;
      left -= span(sibling);
    }
    const TRect rect(left, childRect.Top - node.Height, left + span(p), childRect.Top);
    if (!node.Drawn) {
      node.Drawn = true;
      TDBGridDrawTitleCellParamsEh* params = &titleCellDrawState_;
      FillTitleCellParams(TGridDrawState{gdFixed}, rect, -1, params);
      params->MultiTitleNode = p;
      params->Alignment = taCenter;
      params->Text = node.Text;
      params->ForeXDataOffset = 0;
      params->WordWrap = true;
      params->Layout = tlCenter;
      if (selection_->GetSelectionType() == gstAll) {
        params->CellMultiSelected = true;
        params->Highlight =
            GetFixedCellSelectedColors(TCellAreaTypeEh{hctDataEh, vctTitleEh}, params->Color, params->Font);
      }
      if (OnGetTitleParams) OnGetTitleParams(this, params);
      canvas->GetFont()->Assign(params->Font);
      canvas->GetBrush()->SetColor(params->Color);
      TRect drawRect = rect;
      if (titleParams_->GetHorzLines()) --drawRect.Bottom;
      if (titleParams_->GetVertLines()) --drawRect.Right;
      params->ForeInsideRect = drawRect;
      bool processed = false;
      if (OnDrawTitleCell) OnDrawTitleCell(this, canvas, drawRect, params, processed);
      if (!processed) DefaultDrawTitleCell(canvas, drawRect, params);
      if (titleParams_->GetVertLines()) {
        const TColor c = titleParams_->GetVertLineColor();
        canvas->GetPen()->SetColor(StyleServices()->GetSystemColor(c == clDefault ? darkLine : c));
        GridPolyline(canvas, {TPoint(rect.Right - 1, rect.Top), TPoint(rect.Right - 1, rect.Bottom)});
      }
      if (titleParams_->GetHorzLines()) {
        const TColor c = titleParams_->GetHorzLineColor();
        canvas->GetPen()->SetColor(StyleServices()->GetSystemColor(c == clDefault ? darkLine : c));
        GridPolyline(canvas, {TPoint(rect.Left, rect.Bottom - 1), TPoint(rect.Right, rect.Bottom - 1)});
      }
    }
    child = p;
    childRect = rect;
  }
}
