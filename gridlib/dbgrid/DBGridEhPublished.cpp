// What a form resource holds of a data grid: its options, columns, area parameters, sum list,
// sizes and event handlers.
#include <functional>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/dbgrid/DBGridEhSearchPanel.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/classes/Streaming.h"
#include "platform/graphics/Colors.h"

namespace {

// Returns one shared description of the grid's option set. Both statics are built on the first
// call and live until the program ends, which matters because the set keeps the address of e and
// callers keep the returned pointer. A name's place in the list is its ordinal, so dgEditing is 0
// and dgMultiSelect is 12. The list must follow the order of the C++ enumeration exactly, or a
// form's names would load as other options.
const TTypeInfo* TypeInfoDBGridOptionsEh() {
  static const TTypeInfo e = TTypeInfo::Enum(
      u"TDBGridOption", {u"dgEditing", u"dgAlwaysShowEditor", u"dgTitles", u"dgIndicator", u"dgColumnResize",
                         u"dgColLines", u"dgRowLines", u"dgTabs", u"dgRowSelect", u"dgAlwaysShowSelection",
                         u"dgConfirmDelete", u"dgCancelOnExit", u"dgMultiSelect"});
  // The element type has to be built before the set that points to it, so e stays above t.
  static const TTypeInfo t = TTypeInfo::Set(u"TDBGridOptions", &e);
  return &t;
}

// Describes the grid's second option set in the same way, from dghFixed3D at 0 to
// dghExtendVertLines at 23. A name inserted in the middle shifts the ordinals of those after it,
// so a new option needs the same place here as in its enumeration.
const TTypeInfo* TypeInfoDBGridEhOptions() {
  static const TTypeInfo e = TTypeInfo::Enum(u"TDBGridEhOption", {u"dghFixed3D",
                                                                  u"dghFrozen3D",
                                                                  u"dghFooter3D",
                                                                  u"dghData3D",
                                                                  u"dghResizeWholeRightPart",
                                                                  u"dghHighlightFocus",
                                                                  u"dghClearSelection",
                                                                  u"dghFitRowHeightToText",
                                                                  u"dghAutoSortMarking",
                                                                  u"dghMultiSortMarking",
                                                                  u"dghEnterAsTab",
                                                                  u"dghTraceColSizing",
                                                                  u"dghIncSearch",
                                                                  u"dghPreferIncSearch",
                                                                  u"dghRowHighlight",
                                                                  u"dghDblClickOptimizeColWidth",
                                                                  u"dghDialogFind",
                                                                  u"dghRecordMoving",
                                                                  u"dghShowRecNo",
                                                                  u"dghColumnResize",
                                                                  u"dghColumnMove",
                                                                  u"dghAutoFitRowHeight",
                                                                  u"dghHotTrack",
                                                                  u"dghExtendVertLines"});
  static const TTypeInfo t = TTypeInfo::Set(u"TDBGridEhOptions", &e);
  return &t;
}

// Describes a set, so a form can hold several of these indicator options at once. The grid
// publishes it with only gioShowRowIndicatorEh as the default.
const TTypeInfo* TypeInfoIndicatorOptions() {
  static const TTypeInfo e =
      TTypeInfo::Enum(u"TDBGridEhIndicatorOption",
                      {u"gioShowRowIndicatorEh", u"gioShowRecNoEh", u"gioShowRowselCheckboxesEh"});
  static const TTypeInfo t = TTypeInfo::Set(u"TDBGridEhIndicatorOptions", &e);
  return &t;
}

// gstNon is an ordinary member of the set as far as streaming goes. It does not stand for the
// empty set, and a form can tell the two apart.
const TTypeInfo* TypeInfoAllowedSelections() {
  static const TTypeInfo e =
      TTypeInfo::Enum(u"TDBGridEhSelectionType",
                      {u"gstRecordBookmarks", u"gstRectangle", u"gstColumns", u"gstAll", u"gstNon"});
  static const TTypeInfo t = TTypeInfo::Set(u"TDBGridEhAllowedSelections", &e);
  return &t;
}

// Describes the set behind EditButtonsShowOptions, whose default is empty. A form therefore names
// an option here only when at least one has been switched on.
const TTypeInfo* TypeInfoEditButtonsShowOptions() {
  static const TTypeInfo e = TTypeInfo::Enum(
      u"TEditButtonsShowOptionEh", {u"sebShowOnlyForCurCellEh", u"sebShowOnlyForCurRowEh",
                                    u"sebShowOnlyWhenGridActiveEh", u"sebShowOnlyWhenDataEditingEh"});
  static const TTypeInfo t = TTypeInfo::Set(u"TEditButtonsShowOptionsEh", &e);
  return &t;
}

// This is a plain enumeration with no set around it: a property of this type holds exactly one
// name, so a single static is enough.
const TTypeInfo* TypeInfoFillStyle() {
  static const TTypeInfo info = TTypeInfo::Enum(
      u"TGridCellFillStyleEh", {u"cfstDefaultEh", u"cfstThemedEh", u"cfstSolidEh", u"cfstGradientEh"});
  return &info;
}

// smstDefaultEh is a value like the others here. Whether a title's marker style is written does
// not depend on it but on the separate stored switch in the title parameters.
const TTypeInfo* TypeInfoSortMarkerStyle() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TSortMarkerStyleEh", {u"smstDefaultEh", u"smstClassicEh", u"smst3DFrameEh",
                                              u"smstFrameEh", u"smstSolidEh", u"smstThemeDefinedEh"});
  return &info;
}

// Adapts a rule written for one class to the untyped form that Stored takes. Callers must name T
// themselves, as in StoredIf<F>(...), because T cannot be deduced from a lambda; once T is given,
// a lambda without captures converts to the plain function pointer.
template <class T>
std::function<bool(const TObject*)> StoredIf(bool (*rule)(const T*)) {
  // The cast is not checked at run time, so T must be the class whose property carries the rule,
  // or a base of it. The pointer to the rule is copied into the closure, so nothing here refers to
  // the caller's temporaries.
  return [rule](const TObject* o) { return rule(static_cast<const T*>(o)); };
}

// These are nine of the thirteen options, at ordinals 0, 2 to 7, 10 and 11. Left out are
// dgAlwaysShowEditor, dgRowSelect, dgAlwaysShowSelection and dgMultiSelect. The set must equal the
// one a new grid starts with: a form leaves out Options when it matches this constant, and loading
// such a form leaves the grid's starting value in place.
const TDBGridOptions kDefaultDBGridOptions{dgEditing,  dgTitles, dgIndicator,     dgColumnResize, dgColLines,
                                           dgRowLines, dgTabs,   dgConfirmDelete, dgCancelOnExit};
// Seven of the twenty-four options, at ordinals 0, 5, 6, 16, 19, 20 and 23. The same rule holds as
// for the constant above: change it only together with the value a new grid starts with, or saved
// forms with no OptionsEh entry change their meaning.
const TDBGridEhOptions kDefaultDBGridEhOptions{dghFixed3D,        dghHighlightFocus, dghClearSelection,
                                               dghDialogFind,     dghColumnResize,   dghColumnMove,
                                               dghExtendVertLines};

// The column title defaults use this for their Orientation, where tohHorizontal, ordinal 0, is the
// value that is not written.
const TTypeInfo* TypeInfoDefOrientationEh() {
  static const TTypeInfo info = TTypeInfo::Enum(u"TTextOrientationEh", {u"tohHorizontal", u"tohVertical"});
  return &info;
}

// Shared by two properties that treat it differently: the filter row writes its value by a stored
// switch, while the column defaults leave out edbtAlwaysEh. A change to the list affects both.
const TTypeInfo* TypeInfoEditButtonDrawBackTime() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TEditButtonDrawBackTimeEh", {u"edbtAlwaysEh", u"edbtNeverEh", u"edbtWhenHotEh"});
  return &info;
}

// The names and their order are those of the standard TTextLayout: tlTop is 0, tlCenter 1 and
// tlBottom 2.
const TTypeInfo* TypeInfoDefTextLayout() {
  static const TTypeInfo info = TTypeInfo::Enum(u"TTextLayout", {u"tlTop", u"tlCenter", u"tlBottom"});
  return &info;
}

// A set of four operations whose published default holds all of them. A form mentions it only when
// the grid forbids something, and then lists what is still allowed.
const TTypeInfo* TypeInfoAllowedOperations() {
  static const TTypeInfo e = TTypeInfo::Enum(
      u"TDBGridEhAllowedOperation", {u"alopInsertEh", u"alopUpdateEh", u"alopDeleteEh", u"alopAppendEh"});
  static const TTypeInfo t = TTypeInfo::Set(u"TDBGridEhAllowedOperations", &e);
  return &t;
}

// The opposite case to the allowed operations: the published default is the empty set, so a form
// lists the edit actions that have been turned on.
const TTypeInfo* TypeInfoEditActions() {
  static const TTypeInfo e = TTypeInfo::Enum(
      u"TGridEditActionEh", {u"geaCutEh", u"geaCopyEh", u"geaPasteEh", u"geaDeleteEh", u"geaSelectAllEh"});
  static const TTypeInfo t = TTypeInfo::Set(u"TGridEditActionsEh", &e);
  return &t;
}

// Only the names go into a form, as members of a set that is empty by default.
const TTypeInfo* TypeInfoIncludeImageModules() {
  static const TTypeInfo e = TTypeInfo::Enum(
      u"TIncludeImageModuleEh", {u"iimJpegImageModuleEh", u"iimGIFImageModuleEh", u"iimPNGImageModuleEh"});
  static const TTypeInfo t = TTypeInfo::Set(u"TIncludeImageModulesEh", &e);
  return &t;
}

// The ordinals matter here because bsSingle, the grid's default, is 1 and not the zero value.
const TTypeInfo* TypeInfoGridBorderStyle() {
  static const TTypeInfo info = TTypeInfo::Enum(u"TBorderStyle", {u"bsNone", u"bsSingle"});
  return &info;
}

// Used by both scroll bars, each with sbAutoShowEh as its default. That is ordinal 2, so a scroll
// bar object that starts zeroed would not match the default and has to set this mode itself.
const TTypeInfo* TypeInfoScrollBarVisibleMode() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TScrollBarVisibleModeEh", {u"sbAlwaysShowEh", u"sbNeverShowEh", u"sbAutoShowEh"});
  return &info;
}

// The ten buttons of the navigator in the scroll bar panel. The property that uses this set has no
// default, so the names appear in a form whichever buttons are chosen.
const TTypeInfo* TypeInfoNavButtons() {
  static const TTypeInfo e = TTypeInfo::Enum(
      u"TNavigateBtnEh", {u"nbFirstEh", u"nbPriorEh", u"nbNextEh", u"nbLastEh", u"nbInsertEh", u"nbDeleteEh",
                          u"nbEditEh", u"nbPostEh", u"nbCancelEh", u"nbRefreshEh"});
  static const TTypeInfo t = TTypeInfo::Set(u"TNavButtonSetEh", &e);
  return &t;
}

// Describes the items the scroll bar panel can show. Like the navigator's buttons, the set is
// published without a default.
const TTypeInfo* TypeInfoScrollBarItems() {
  static const TTypeInfo e = TTypeInfo::Enum(
      u"TGridSBItemEh", {u"gsbiRecordsInfoEh", u"gsbiNavigator", u"gsbiSelAggregationInfoEh"});
  static const TTypeInfo t = TTypeInfo::Set(u"TGridSBItemsEh", &e);
  return &t;
}

// The first nine names run row by row over a grid of three by three positions, so
// ipCenterCenterEh, the published default, is 1 * 3 + 1 = 4. The five after them, from ipFillEh at
// 9 to ipTileEh at 13, do not name a position.
const TTypeInfo* TypeInfoImagePlacement() {
  static const TTypeInfo info = TTypeInfo::Enum(
      u"TImagePlacementEh",
      {u"ipTopLeftEh", u"ipTopCenterEh", u"ipTopRightEh", u"ipCenterLeftEh", u"ipCenterCenterEh",
       u"ipCenterRightEh", u"ipBottomLeftEh", u"ipBottomCenterEh", u"ipBottomRightEh", u"ipFillEh",
       u"ipReduceFitEh", u"ipFitEh", u"ipStretchEh", u"ipTileEh"});
  return &info;
}

// The colour scheme of the grid lines is one value out of four, with glcsDefaultEh, ordinal 0,
// left out of a form.
const TTypeInfo* TypeInfoLinesColorScheme() {
  static const TTypeInfo info = TTypeInfo::Enum(
      u"TDBGridLinesColorSchemeEh", {u"glcsDefaultEh", u"glcsClassicEh", u"glcsFlatEh", u"glcsThemedEh"});
  return &info;
}

// These spellings are what a text form contains, so they are part of the saved format: altering a
// letter would make existing forms fail to load the property.
const TTypeInfo* TypeInfoVertEmptySpaceStyle() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TDrawEmptySpaceStyle", {u"dessNonEh", u"dessSolidEh", u"dessGradiendEh"});
  return &info;
}

// Horizontal empty space has its own type and its own default, deshNonEh at 0, while the vertical
// counterpart defaults to its last value.
const TTypeInfo* TypeInfoHorzEmptySpaceStyle() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TDBGridHorzEmptySpaceStyleEh",
                      {u"deshNonEh", u"deshExtendTitleWideSpaceEh", u"deshExtendGridWideSpaceEh"});
  return &info;
}

// Says where the filter row's editors sit. The published default is the first name,
// stflUnderTitleFilterEh.
const TTypeInfo* TypeInfoSTFilterLocation() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TSTFilterLocationEh", {u"stflUnderTitleFilterEh", u"stflInTitleFilterEh"});
  return &info;
}

// This decides when the filter button is drawn at all; the time for drawing its background is a
// separate property with another type.
const TTypeInfo* TypeInfoFilterButtonDrawTime() {
  static const TTypeInfo info = TTypeInfo::Enum(u"TDBGridFilterButtonDrawTimeEh",
                                                {u"fbdtAlwaysEh", u"fbdtWhenRowHotEh", u"fbdtWhenCellHotEh"});
  return &info;
}

}  // namespace

// Registers the properties of the filter row. Most use a fixed default, but InstantApply, Font and
// FilterButtonDrawBackTime ask the object itself whether they belong in the form.
void TSTDBGridEhFilter::Published(TPropBuilder<TSTDBGridEhFilter>& p) {
  using F = TSTDBGridEhFilter;
  // Default only tells the writer which value to leave out; reading a form does not apply it. The
  // object must therefore start with Visible off, or a form without the entry would load
  // differently from what was saved. The same holds for each Default below.
  p.Bool(u"Visible", &F::GetVisible, &F::SetVisible).Default(0);
  p.Enum(u"Location", TypeInfoSTFilterLocation(), &F::GetLocation, &F::SetLocation)
      .Default(stflUnderTitleFilterEh);
  p.Bool(u"Local", &F::GetLocal, &F::SetLocal).Default(0);
  // NoDefault together with a Stored rule hands the whole decision to the object. False is then
  // written as readily as True, where a fixed default would drop one of them and lose a value set
  // on purpose.
  p.Bool(u"InstantApply", &F::GetInstantApply, &F::SetInstantApply)
      .NoDefault()
      .Stored(StoredIf<F>([](const F* f) { return f->IsInstantApplyStored(); }));
  // The getter has to give back clDefault while no colour is set. If it returned the colour worked
  // out for drawing, the comparison with the default would fail and the form would freeze that
  // colour.
  p.IntIdent(u"Color", TypeInfoColor(), &F::GetColorProp, &F::SetColor).Default(clDefault);
  // ParentFont first: a font read after it is the form's own.
  p.Bool(u"ParentFont", &F::GetParentFont, &F::SetParentFont).Default(1);
  // The font is written only when it is the filter's own. With ParentFont on, its values come from
  // elsewhere, and saving them would pin the font so that it no longer followed its source.
  p.Object(u"Font", &F::GetFont, &F::SetFont).Stored(StoredIf<F>([](const F* f) {
    return !f->GetParentFont();
  }));
  p.IntIdent(u"HorzLineColor", TypeInfoColor(), &F::GetHorzLineColorProp, &F::SetHorzLineColor)
      .Default(clDefault);
  p.IntIdent(u"VertLineColor", TypeInfoColor(), &F::GetVertLineColorProp, &F::SetVertLineColor)
      .Default(clDefault);
  // A height of 0 is the value left out of the form, so only a height that has been set appears
  // there. RowLines below works the same way.
  p.Int(u"RowHeight", &F::GetRowHeight, &F::SetRowHeight).Default(0);
  p.Int(u"RowLines", &F::GetRowLines, &F::SetRowLines).Default(0);
  p.Enum(u"FilterButtonDrawTime", TypeInfoFilterButtonDrawTime(), &F::GetFilterButtonDrawTime,
         &F::SetFilterButtonDrawTime)
      .Default(fbdtAlwaysEh);
  // Written only while the stored switch below is on, whatever the value is. An own value of
  // edbtAlwaysEh, which is ordinal 0, thus survives a save and a load.
  p.Enum(u"FilterButtonDrawBackTime", TypeInfoEditButtonDrawBackTime(), &F::GetFilterButtonDrawBackTime,
         &F::SetFilterButtonDrawBackTime)
      .NoDefault()
      .Stored(StoredIf<F>([](const F* f) { return f->GetFilterButtonDrawBackTimeStored(); }));
  // The switch between an own value and the grid's: the value itself is what a form carries.
  p.Bool(u"FilterButtonDrawBackTimeStored", &F::GetFilterButtonDrawBackTimeStored,
         &F::SetFilterButtonDrawBackTimeStored)
      .Stored(false);
}

// Registers what the title, indicator and footer parameters have in common. The properties fall
// into two groups: colours and fill style, which use a fixed default to mean not set, and the line
// switches, which have no spare value for that and need a separate stored flag.
void TDBGridAreaParamsEh::Published(TPropBuilder<TDBGridAreaParamsEh>& p) {
  // clDefault doubles as the mark for no own colour, so the colour needs no stored rule here. The
  // title and indicator parameters still publish ColorStored themselves.
  p.IntIdent(u"Color", TypeInfoColor(), &TDBGridAreaParamsEh::GetColor, &TDBGridAreaParamsEh::SetColor)
      .Default(clDefault);
  p.Enum(u"FillStyle", TypeInfoFillStyle(), &TDBGridAreaParamsEh::GetFillStyle,
         &TDBGridAreaParamsEh::SetFillStyle)
      .Default(cfstDefaultEh);
  // Saved only when the area has stopped following the parent font, by the same reasoning as for
  // the filter's font.
  p.Object(u"Font", &TDBGridAreaParamsEh::GetFont, &TDBGridAreaParamsEh::SetFont)
      .Stored(
          StoredIf<TDBGridAreaParamsEh>([](const TDBGridAreaParamsEh* a) { return !a->GetParentFont(); }));
  p.Bool(u"ParentFont", &TDBGridAreaParamsEh::GetParentFont, &TDBGridAreaParamsEh::SetParentFont).Default(1);
  // The getter reads the field itself, so the form sees the assigned colour, including clDefault.
  // A lambda written inside a member function has the class's access, which lets it reach the
  // field without a public method.
  p.IntIdent(
       u"HorzLineColor", TypeInfoColor(), [](const TDBGridAreaParamsEh* a) { return a->horzLineColor_; },
       &TDBGridAreaParamsEh::SetHorzLineColor)
      .Default(clDefault);
  p.IntIdent(
       u"VertLineColor", TypeInfoColor(), [](const TDBGridAreaParamsEh* a) { return a->vertLineColor_; },
       &TDBGridAreaParamsEh::SetVertLineColor)
      .Default(clDefault);
  // A Boolean has no third value for taking the grid's setting, so GetHorzLinesStored carries that
  // fact. Example: with an own value of False the flag is on and HorzLines = False is written;
  // with the flag off nothing is written, whatever GetHorzLines returns.
  p.Bool(u"HorzLines", &TDBGridAreaParamsEh::GetHorzLines, &TDBGridAreaParamsEh::SetHorzLines)
      .NoDefault()
      .Stored(StoredIf<TDBGridAreaParamsEh>(
          [](const TDBGridAreaParamsEh* a) { return a->GetHorzLinesStored(); }));
  // Follows its own flag, so an area can fix its vertical lines and still take the horizontal ones
  // from the grid.
  p.Bool(u"VertLines", &TDBGridAreaParamsEh::GetVertLines, &TDBGridAreaParamsEh::SetVertLines)
      .NoDefault()
      .Stored(StoredIf<TDBGridAreaParamsEh>(
          [](const TDBGridAreaParamsEh* a) { return a->GetVertLinesStored(); }));
  // The switches between an own value and the grid's: the value itself is what a form carries.
  p.Bool(u"HorzLinesStored", &TDBGridAreaParamsEh::GetHorzLinesStored,
         &TDBGridAreaParamsEh::SetHorzLinesStored)
      .Stored(false);
  // Stored(false) stops only the writing. The property stays in the list, so tools that work
  // through it can flip the switch, and a form that does contain the name still has it read.
  p.Bool(u"VertLinesStored", &TDBGridAreaParamsEh::GetVertLinesStored,
         &TDBGridAreaParamsEh::SetVertLinesStored)
      .Stored(false);
}

// Adds the title's own properties to those of the area. SecondColor and SortMarkerStyle each come
// as a pair: the value, written when its flag is on, and the flag itself, which is not written.
void TDBGridTitleParamsEh::Published(TPropBuilder<TDBGridTitleParamsEh>& p) {
  p.Bool(u"BorderInFillStyle", &TDBGridTitleParamsEh::GetBorderInFillStyle,
         &TDBGridTitleParamsEh::SetBorderInFillStyle)
      .Default(0);
  // The grid also publishes these images as TitleImages, but unstored, so this is the single place
  // where a form holds them.
  p.Object(u"Images", &TDBGridTitleParamsEh::GetImages, &TDBGridTitleParamsEh::SetImages);
  // The accessors belong to the base class, but the property is published by the title and
  // indicator parameters rather than by the area parameters. The footer parameters do not publish
  // it.
  p.Bool(u"ColorStored", &TDBGridAreaParamsEh::GetColorStored, &TDBGridAreaParamsEh::SetColorStored)
      .Stored(false);
  p.Bool(u"MultiTitle", &TDBGridTitleParamsEh::GetMultiTitle, &TDBGridTitleParamsEh::SetMultiTitle)
      .Default(0);
  p.Int(u"RowHeight", &TDBGridTitleParamsEh::GetRowHeight, &TDBGridTitleParamsEh::SetRowHeight).Default(0);
  p.Int(u"RowLines", &TDBGridTitleParamsEh::GetRowLines, &TDBGridTitleParamsEh::SetRowLines).Default(0);
  // NoDefault matters because a colour equal to some fixed default may still have been chosen on
  // purpose. Only the flag can tell a chosen colour from one taken over.
  p.IntIdent(u"SecondColor", TypeInfoColor(), &TDBGridTitleParamsEh::GetSecondColor,
             &TDBGridTitleParamsEh::SetSecondColor)
      .NoDefault()
      .Stored(StoredIf<TDBGridTitleParamsEh>(
          [](const TDBGridTitleParamsEh* t) { return t->GetSecondColorStored(); }));
  p.Bool(u"SecondColorStored", &TDBGridTitleParamsEh::GetSecondColorStored,
         &TDBGridTitleParamsEh::SetSecondColorStored)
      .Stored(false);
  // smstDefaultEh can be stored explicitly: with the flag on it is written like the other styles,
  // and with the flag off no style is written.
  p.Enum(u"SortMarkerStyle", TypeInfoSortMarkerStyle(), &TDBGridTitleParamsEh::GetSortMarkerStyle,
         &TDBGridTitleParamsEh::SetSortMarkerStyle)
      .NoDefault()
      .Stored(StoredIf<TDBGridTitleParamsEh>(
          [](const TDBGridTitleParamsEh* t) { return t->GetSortMarkerStyleStored(); }));
  p.Bool(u"SortMarkerStyleStored", &TDBGridTitleParamsEh::GetSortMarkerStyleStored,
         &TDBGridTitleParamsEh::SetSortMarkerStyleStored)
      .Stored(false);
  // The default is 10, not 0: a margin of 10 is left out of the form, while 0 is written. The
  // object has to start with 10 for that to load correctly. The grid's DefineProperties also
  // accepts VTitleMargin at the grid's own level.
  p.Int(u"VTitleMargin", &TDBGridTitleParamsEh::GetVTitleMargin, &TDBGridTitleParamsEh::SetVTitleMargin)
      .Default(10);
  p.Object(u"PopupMenu", &TDBGridTitleParamsEh::GetPopupMenu, &TDBGridTitleParamsEh::SetPopupMenu);
}

// Adds only the colour switch and the record number step to the shared area properties.
void TDBGridIndicatorParamsEh::Published(TPropBuilder<TDBGridIndicatorParamsEh>& p) {
  p.Bool(u"ColorStored", &TDBGridAreaParamsEh::GetColorStored, &TDBGridAreaParamsEh::SetColorStored)
      .Stored(false);
  // The default step is 1, so the parameters must start with 1; a zeroed field would not match
  // what a form without the entry means.
  p.Int(u"RecNoShowStep", &TDBGridIndicatorParamsEh::GetRecNoShowStep,
        &TDBGridIndicatorParamsEh::SetRecNoShowStep)
      .Default(1);
}

// The footer has just its row size to add. Its font belongs here as an area property, which is why
// the grid's FooterFont is not stored.
void TDBGridFooterParamsEh::Published(TPropBuilder<TDBGridFooterParamsEh>& p) {
  p.Int(u"RowHeight", &TDBGridFooterParamsEh::GetRowHeight, &TDBGridFooterParamsEh::SetRowHeight).Default(0);
  p.Int(u"RowLines", &TDBGridFooterParamsEh::GetRowLines, &TDBGridFooterParamsEh::SetRowLines).Default(0);
}

// The accessors and events come from TDBSumListProducer. Pointers to base class members convert to
// the derived class, so the builder can take them as they are.
void TDBGridEhSumList::Published(TPropBuilder<TDBGridEhSumList>& p) {
  p.Bool(u"Active", &TDBSumListProducer::GetActive, &TDBSumListProducer::SetActive).Default(0);
  p.Bool(u"ExternalRecalc", &TDBSumListProducer::GetExternalRecalc, &TDBSumListProducer::SetExternalRecalc)
      .Default(0);
  p.Bool(u"VirtualRecords", &TDBSumListProducer::GetVirtualRecords, &TDBSumListProducer::SetVirtualRecords)
      .Default(0);
  // An event is held in a form as the name of the handler method, so a rename here would break
  // forms that assign it. The grid has events of its own for recalculation, and the two sets are
  // assigned separately.
  p.Event(u"SumListChanged", &TDBSumListProducer::SumListChanged);
  p.Event(u"OnAfterRecalcAll", &TDBSumListProducer::OnAfterRecalcAll);
  p.Event(u"OnRecalcAll", &TDBSumListProducer::OnRecalcAll);
}

// Holds the values that column titles fall back on. Orientation is reached through the base class,
// the image switch through this one.
void TColumnTitleDefValuesEh::Published(TPropBuilder<TColumnTitleDefValuesEh>& p) {
  p.Enum(u"Orientation", TypeInfoDefOrientationEh(), &TAxisBarCaptionDefValuesEh::GetOrientation,
         &TAxisBarCaptionDefValuesEh::SetOrientation)
      .Default(tohHorizontal);
  p.Bool(u"ShowImageAndText", &TColumnTitleDefValuesEh::GetShowImageAndText,
         &TColumnTitleDefValuesEh::SetShowImageAndText)
      .Default(0);
}

void TColumnDefValuesEh::Published(TPropBuilder<TColumnDefValuesEh>& p) {
  p.Enum(u"EditButtonDrawBackTime", TypeInfoEditButtonDrawBackTime(),
         &TAxisBarDefValuesEh::GetEditButtonDrawBackTime, &TAxisBarDefValuesEh::SetEditButtonDrawBackTime)
      .Default(edbtAlwaysEh);
  // The footer defaults form a nested object, so the form writes its properties under Footer
  // instead of a single value.
  p.Object(u"Footer", &TColumnDefValuesEh::GetFooter, &TColumnDefValuesEh::SetFooter);
  // tlTop, ordinal 0, is left out of a form; a centred or bottom layout is written by name.
  p.Enum(u"Layout", TypeInfoDefTextLayout(), &TAxisBarDefValuesEh::GetLayout, &TAxisBarDefValuesEh::SetLayout)
      .Default(tlTop);
}

// Registers the text shown for an empty grid, with its font. The font follows the parent until it
// is given values of its own.
void TGridEmptyDataInfoEh::Published(TPropBuilder<TGridEmptyDataInfoEh>& p) {
  p.Bool(u"Active", &TGridEmptyDataInfoEh::GetActive, &TGridEmptyDataInfoEh::SetActive).Default(0);
  // GetFont is called through a pointer that is not const, while the getter receives a const
  // object, so the const is cast away. The Stored rule is the same as StoredIf would build, here
  // spelled out with its own cast from TObject.
  p.Object(
       u"Font", [](const TGridEmptyDataInfoEh* e) { return const_cast<TGridEmptyDataInfoEh*>(e)->GetFont(); },
       &TGridEmptyDataInfoEh::SetFont)
      .Stored(std::function<bool(const TObject*)>(
          [](const TObject* o) { return !static_cast<const TGridEmptyDataInfoEh*>(o)->GetParentFont(); }));
  p.Bool(u"ParentFont", &TGridEmptyDataInfoEh::GetParentFont, &TGridEmptyDataInfoEh::SetParentFont)
      .Default(1);
  p.Str(u"Text", &TGridEmptyDataInfoEh::GetText, &TGridEmptyDataInfoEh::SetText);
}

void TGridRowPanelEh::Published(TPropBuilder<TGridRowPanelEh>& p) {
  p.Bool(u"Active", &TGridRowPanelEh::GetActive, &TGridRowPanelEh::SetActive).Default(0);
  // The builder receives the address of this description, so it has to be static: a plain local
  // would be gone once the method returns. The same goes for tab below.
  static const TTypeInfo nav =
      TTypeInfo::Enum(u"TGridRowPanelNavKeysNavigationTypeEh", {u"rpntRowToRowEh", u"rpntCellToCellEh"});
  p.Enum(u"NavKeysNavigationType", &nav, &TGridRowPanelEh::GetNavKeysNavigationType,
         &TGridRowPanelEh::SetNavKeysNavigationType)
      .Default(rpntRowToRowEh);
  static const TTypeInfo tab = TTypeInfo::Enum(u"TGridRowPanelTabNavigationTypeEh",
                                               {u"rpntUpToDownPriorityEh", u"rpntLeftToRightPriorityEh"});
  p.Enum(u"TabNavigationType", &tab, &TGridRowPanelEh::GetTabNavigationType,
         &TGridRowPanelEh::SetTabNavigationType)
      .Default(rpntUpToDownPriorityEh);
}

// Registers the behaviour of the indicator's title cell and the menu that can be attached to it.
void TDBGridEhIndicatorTitle::Published(TPropBuilder<TDBGridEhIndicatorTitle>& p) {
  p.Bool(u"ShowDropDownSign", &TDBGridEhIndicatorTitle::GetShowDropDownSign,
         &TDBGridEhIndicatorTitle::SetShowDropDownSign)
      .Default(0);
  p.Bool(u"TitleButton", &TDBGridEhIndicatorTitle::GetTitleButton, &TDBGridEhIndicatorTitle::SetTitleButton)
      .Default(0);
  // The default here is on, whereas the property of the same name in the popup menu parameters
  // defaults to off. The two must not be brought into line without also changing the starting
  // value of the object concerned.
  p.Bool(u"UseGlobalMenu", &TDBGridEhIndicatorTitle::GetUseGlobalMenu,
         &TDBGridEhIndicatorTitle::SetUseGlobalMenu)
      .Default(1);
  p.Object(u"DropdownMenu", &TDBGridEhIndicatorTitle::GetDropdownMenu,
           &TDBGridEhIndicatorTitle::SetDropdownMenu);
}

// All three switches are off by default, so a grid that keeps its ordinary popup menu writes
// nothing under PopupMenuParams.
void TDBGridEhPopupMenuParams::Published(TPropBuilder<TDBGridEhPopupMenuParams>& p) {
  p.Bool(u"BuildMenuOnPopup", &TDBGridEhPopupMenuParams::GetBuildMenuOnPopup,
         &TDBGridEhPopupMenuParams::SetBuildMenuOnPopup)
      .Default(0);
  p.Bool(u"UseGlobalMenu", &TDBGridEhPopupMenuParams::GetUseGlobalMenu,
         &TDBGridEhPopupMenuParams::SetUseGlobalMenu)
      .Default(0);
  p.Bool(u"UseIndicatorMenu", &TDBGridEhPopupMenuParams::GetUseIndicatorMenu,
         &TDBGridEhPopupMenuParams::SetUseIndicatorMenu)
      .Default(0);
}

// The three Exclude switches are this class's own; the picture, its margins, placement and
// visibility come from TGridBackgroundDataEh.
void TDBGridBackgroundDataEh::Published(TPropBuilder<TDBGridBackgroundDataEh>& p) {
  p.Bool(u"ExcludeFooter", &TDBGridBackgroundDataEh::GetExcludeFooter,
         &TDBGridBackgroundDataEh::SetExcludeFooter)
      .Default(0);
  p.Bool(u"ExcludeIndicator", &TDBGridBackgroundDataEh::GetExcludeIndicator,
         &TDBGridBackgroundDataEh::SetExcludeIndicator)
      .Default(0);
  p.Bool(u"ExcludeTitle", &TDBGridBackgroundDataEh::GetExcludeTitle,
         &TDBGridBackgroundDataEh::SetExcludeTitle)
      .Default(0);
  p.Int(u"HorzMargin", &TGridBackgroundDataEh::GetHorzMargin, &TGridBackgroundDataEh::SetHorzMargin)
      .Default(0);
  p.Object(u"Picture", &TGridBackgroundDataEh::GetPicture, &TGridBackgroundDataEh::SetPicture);
  // The default is the centre position, ordinal 4, so the object must set it when created. A
  // zeroed field would mean ipTopLeftEh.
  p.Enum(u"Placement", TypeInfoImagePlacement(), &TGridBackgroundDataEh::GetPlacement,
         &TGridBackgroundDataEh::SetPlacement)
      .Default(ipCenterCenterEh);
  p.Int(u"VertMargin", &TGridBackgroundDataEh::GetVertMargin, &TGridBackgroundDataEh::SetVertMargin)
      .Default(0);
  p.Bool(u"Visible", &TGridBackgroundDataEh::GetVisible, &TGridBackgroundDataEh::SetVisible).Default(0);
}

// Registers the grid lines' colours and styles. The accessors are spread over three classes,
// TGridLineColorsEh, TDBAxisGridLineParamsEh and this one, and each property names the class that
// declares its method.
void TDBGridLineParamsEh::Published(TPropBuilder<TDBGridLineParamsEh>& p) {
  // Gives the five colours one rule: clDefault means none assigned and is not written. The
  // accessors are auto because they are members of different base classes. The builder is captured
  // by reference, which is fine as the lambda is used only within this call.
  const auto colour = [&p](const Char* name, auto get, auto set) {
    p.IntIdent(name, TypeInfoColor(), get, set).Default(clDefault);
  };
  // The getters return the assigned colour rather than the one used for drawing. Otherwise an
  // unset colour would compare as different from clDefault and be saved as if chosen.
  colour(u"BrightColor", &TGridLineColorsEh::GetAssignedBrightColor, &TGridLineColorsEh::SetBrightColor);
  colour(u"DarkColor", &TGridLineColorsEh::GetAssignedDarkColor, &TGridLineColorsEh::SetDarkColor);
  colour(u"DataBoundaryColor", &TDBAxisGridLineParamsEh::GetAssignedDataBoundaryColor,
         &TDBAxisGridLineParamsEh::SetDataBoundaryColor);
  colour(u"DataHorzColor", &TGridLineColorsEh::GetAssignedDataHorzColor,
         &TGridLineColorsEh::SetDataHorzColor);
  colour(u"DataVertColor", &TGridLineColorsEh::GetAssignedDataVertColor,
         &TGridLineColorsEh::SetDataVertColor);
  // Here Stored takes the member function directly, with no StoredIf around it. The effect is the
  // same: with the flag on, both True and False are written; with it off, neither is.
  p.Bool(u"DataHorzLines", &TDBAxisGridLineParamsEh::GetDataHorzLines,
         &TDBAxisGridLineParamsEh::SetDataHorzLines)
      .NoDefault()
      .Stored(&TDBAxisGridLineParamsEh::GetDataHorzLinesStored);
  p.Bool(u"DataVertLines", &TDBAxisGridLineParamsEh::GetDataVertLines,
         &TDBAxisGridLineParamsEh::SetDataVertLines)
      .NoDefault()
      .Stored(&TDBAxisGridLineParamsEh::GetDataVertLinesStored);
  p.Bool(u"GridBoundaries", &TDBAxisGridLineParamsEh::GetGridBoundaries,
         &TDBAxisGridLineParamsEh::SetGridBoundaries)
      .Default(0);
  p.Enum(u"ColorScheme", TypeInfoLinesColorScheme(), &TDBAxisGridLineParamsEh::GetColorScheme,
         &TDBAxisGridLineParamsEh::SetColorScheme)
      .Default(glcsDefaultEh);
  // The default is the last of the three values, ordinal 2, so the object must start with it. The
  // getter is the base class's but the setter is this class's, and the pair has to stay so for a
  // loaded value to go through the setter declared here.
  p.Enum(u"VertEmptySpaceStyle", TypeInfoVertEmptySpaceStyle(),
         &TDBAxisGridLineParamsEh::GetVertEmptySpaceStyle, &TDBGridLineParamsEh::SetVertEmptySpaceStyle)
      .Default(dessGradiendEh);
  p.Enum(u"HorzEmptySpaceStyle", TypeInfoHorzEmptySpaceStyle(), &TDBGridLineParamsEh::GetHorzEmptySpaceStyle,
         &TDBGridLineParamsEh::SetHorzEmptySpaceStyle)
      .Default(deshNonEh);
}

void TDBGridEhScrollBarPanel::Published(TPropBuilder<TDBGridEhScrollBarPanel>& p) {
  // There is neither a default nor a stored rule, so the set is not dropped for matching some
  // expected value. Even an empty set has a meaning here and goes into the form.
  p.Set(u"NavigatorButtons", TypeInfoNavButtons(), &TDBGridEhScrollBarPanel::GetNavigatorButtons,
        &TDBGridEhScrollBarPanel::SetNavigatorButtons)
      .NoDefault();
  p.Bool(u"Visible", &TDBGridEhScrollBarPanel::GetVisible, &TDBGridEhScrollBarPanel::SetVisible).Default(0);
  // Treated like the buttons above, which keeps the saved items independent of what a new panel
  // starts with.
  p.Set(u"VisibleItems", TypeInfoScrollBarItems(), &TDBGridEhScrollBarPanel::GetVisibleItems,
        &TDBGridEhScrollBarPanel::SetVisibleItems)
      .NoDefault();
}

// Registers the horizontal bar. It differs from the vertical one in having an extra panel, in
// calling its size Height, and in stepping smoothly by default.
void THorzDBGridEhScrollBar::Published(TPropBuilder<THorzDBGridEhScrollBar>& p) {
  p.Object(u"ExtraPanel", &THorzDBGridEhScrollBar::GetExtraPanel, &THorzDBGridEhScrollBar::SetExtraPanel);
  // The base class knows one size, the thickness of the bar. For a horizontal bar that is its
  // height; the vertical bar publishes the same pair of methods as Width.
  p.Int(u"Height", &TGridScrollBarEh::GetSize, &TGridScrollBarEh::SetSize).Default(0);
  p.Bool(u"SmoothStep", &TGridScrollBarEh::GetSmoothStep, &TGridScrollBarEh::SetSmoothStep).Default(1);
  // Visible is not written because VisibleMode, which has three states, is what a form carries. A
  // form that does contain Visible is still read.
  p.Bool(u"Visible", &TGridScrollBarEh::GetVisible, &TGridScrollBarEh::SetVisible).Stored(false);
  p.Enum(u"VisibleMode", TypeInfoScrollBarVisibleMode(), &TGridScrollBarEh::GetVisibleMode,
         &TGridScrollBarEh::SetVisibleMode)
      .Default(sbAutoShowEh);
}

void TVertDBGridEhScrollBar::Published(TPropBuilder<TVertDBGridEhScrollBar>& p) {
  // Off by default, where the horizontal bar has it on. The two kinds of bar therefore need
  // different starting values although they share the accessor.
  p.Bool(u"SmoothStep", &TGridScrollBarEh::GetSmoothStep, &TGridScrollBarEh::SetSmoothStep).Default(0);
  p.Bool(u"Visible", &TGridScrollBarEh::GetVisible, &TGridScrollBarEh::SetVisible).Stored(false);
  p.Enum(u"VisibleMode", TypeInfoScrollBarVisibleMode(), &TGridScrollBarEh::GetVisibleMode,
         &TGridScrollBarEh::SetVisibleMode)
      .Default(sbAutoShowEh);
  p.Int(u"Width", &TGridScrollBarEh::GetSize, &TGridScrollBarEh::SetSize).Default(0);
}

// Registers the search panel's settings and events. The type descriptions are local because
// nothing else uses them, and static because the properties keep their addresses.
void TDBGridSearchPanelEh::Published(TPropBuilder<TDBGridSearchPanelEh>& p) {
  using S = TDBGridSearchPanelEh;
  static const TTypeInfo location = TTypeInfo::Enum(
      u"TSearchPanelLocationEh", {u"splGridTopEh", u"splHorzScrollBarExtraPanelEh", u"splExternal"});
  static const TTypeInfo scope =
      TTypeInfo::Enum(u"TDBGridSearchPanelScopeEh", {u"gssCurrentColumnEh", u"gssEntireGridEh"});
  static const TTypeInfo menuItem = TTypeInfo::Enum(
      u"TDBGridSearchPanelOptionMenuItemEh",
      {u"gsmuSearchScopesEh", u"gsmuCaseSensitiveEh", u"gsmuWholeWordsEh", u"gsmuBeginsWithEh"});
  // The set points to menuItem, so the element description must come first and must be static as
  // well.
  static const TTypeInfo menuItems = TTypeInfo::Set(u"TDBGridSearchPanelOptionsMenuItemsEh", &menuItem);
  p.Bool(u"Enabled", &S::GetEnabled, &S::SetEnabled).Default(0);
  p.Bool(u"CaseSensitive", &S::GetCaseSensitive, &S::SetCaseSensitive).Default(0);
  // On by default, like PersistentShowing, while the other switches start off. A form therefore
  // mentions these two only when they are turned off.
  p.Bool(u"FilterEnabled", &S::GetFilterEnabled, &S::SetFilterEnabled).Default(1);
  p.Bool(u"FilterOnTyping", &S::GetFilterOnTyping, &S::SetFilterOnTyping).Default(0);
  p.Enum(u"Location", &location, &S::GetLocation, &S::SetLocation).Default(splGridTopEh);
  // The default holds all four items of the enumeration. If an item is added to it, decide whether
  // it belongs in this default too: forms that leave the property out take whatever a new panel
  // starts with.
  p.Set(u"OptionsPopupMenuItems", &menuItems, &S::GetOptionsPopupMenuItems, &S::SetOptionsPopupMenuItems)
      .Default(TDBGridSearchPanelOptionsMenuItemsEh{gsmuSearchScopesEh, gsmuCaseSensitiveEh, gsmuWholeWordsEh,
                                                    gsmuBeginsWithEh});
  p.Bool(u"PersistentShowing", &S::GetPersistentShowing, &S::SetPersistentShowing).Default(1);
  p.Enum(u"SearchScope", &scope, &S::GetSearchScope, &S::SetSearchScope).Default(gssEntireGridEh);
  // The shortcut is saved as a plain number. Whether it is saved is decided by IsShortCutStored,
  // not by comparison with a fixed value.
  p.Ordinal(u"ShortCut", TypeInfoInteger(), &S::GetShortCut, &S::SetShortCut)
      .NoDefault()
      .Stored(&S::IsShortCutStored);
  p.Bool(u"CellBeginsWithMode", &S::GetCellBeginsWithMode, &S::SetCellBeginsWithMode).Default(0);
  p.Bool(u"WholeWords", &S::GetWholeWords, &S::SetWholeWords).Default(0);
  p.Event(u"OnCheckCellHitSearch", &S::OnCheckCellHitSearch,
          u"TGridSearchPanelCheckColumnValueAcceptEventEh");
  p.Event(u"OnGetHighlightStrings", &S::OnGetHighlightStrings, u"TDBGridGetHighlightStringsEventEh");
  p.Event(u"OnSearchEditChange", &S::OnSearchEditChange, u"TGridSearchEditChangeEventEh");
  // Key down and key up share one event type, so a single handler can serve both; key press has a
  // type of its own.
  p.Event(u"OnSearchEditKeyDown", &S::OnSearchEditKeyDown, u"TGridSearchEditKeyEventEh");
  p.Event(u"OnSearchEditKeyPress", &S::OnSearchEditKeyPress, u"TGridSearchEditKeyPressEventEh");
  p.Event(u"OnSearchEditKeyUp", &S::OnSearchEditKeyUp, u"TGridSearchEditKeyEventEh");
}

// Lets a grid read entries that are not among its published properties: three integers, a Boolean
// and a colour at the grid's own level. Each one goes to the matching setter and none is written
// back, so they disappear from a form once it is saved again.
void TCustomDBGridEh::DefineProperties(TFiler* filer) {
  // The inherited entries have to be defined as well, or a form that holds them could not be read.
  TCustomDBAxisGridEh::DefineProperties(filer);
  // Builds one reading entry from a name and a setter. The outer lambda is used only inside this
  // method, but the reading procedure is a separate object and so takes its own copies of this and
  // set.
  const auto readInteger = [this, filer](const Char* name, void (TCustomDBGridEh::*set)(Integer)) {
    // The empty writer and the final false both say there is nothing to write. The reading
    // procedure runs only if the form contains the name; otherwise the setter is not called and
    // the grid keeps its value.
    filer->DefineProperty(name, TReaderProc([this, set](TReader* r) { (this->*set)(r->ReadInteger()); }),
                          TWriterProc(), false);
  };
  // The title parameters publish a property of the same name. This entry accepts the form in which
  // the margin stands directly on the grid, and the setter passes it on.
  readInteger(u"VTitleMargin", &TCustomDBGridEh::SetVTitleMargin);
  readInteger(u"TitleHeight", &TCustomDBGridEh::SetTitleHeight);
  readInteger(u"TitleLines", &TCustomDBGridEh::SetTitleLines);
  // Needs its own lambda because the helper above reads integers, and the reader must be asked for
  // the kind of value the form holds.
  filer->DefineProperty(u"UseMultiTitle",
                        TReaderProc([this](TReader* r) { SetUseMultiTitle(r->ReadBoolean()); }),
                        TWriterProc(), false);
  filer->DefineProperty(u"FooterColor", TReaderProc([this](TReader* r) {
                          // A colour can stand in a form as a name or as a number. NextValue looks
                          // at the kind of the coming value without consuming it, so the right
                          // read can follow. For example, clBtnFace takes the path through
                          // ReadIdent, while 255 is read here as an integer and the method
                          // returns.
                          if (r->NextValue() != vaIdent) {
                            SetFooterColor(static_cast<TColor>(r->ReadInteger()));
                            return;
                          }
                          const String ident = r->ReadIdent();
                          Integer color = 0;
                          // An unknown name stops the read with an error. Going on would set the
                          // colour to 0, which is black, and hide the mistake in the form.
                          if (!IdentToColor(ident, color))
                            throw EPropertyConvertError(u"Invalid property value");
                          SetFooterColor(static_cast<TColor>(color));
                        }),
                        TWriterProc(), false);
}

// Registers the grid's data side: selections, columns, nested parameter objects, options and
// events. Nested objects mostly belong to the grid, and their setters copy into the existing
// object instead of replacing it.
void TDBGridEh::Published(TPropBuilder<TDBGridEh>& p) {
  // The appearance properties are registered first and so stand ahead of the ones below in the
  // grid's property list.
  PublishedAppearance(p);
  // The default allows every kind of selection except gstNon, which is left out.
  p.Set(u"AllowedSelections", TypeInfoAllowedSelections(), &TCustomDBGridEh::GetAllowedSelections,
        &TCustomDBGridEh::SetAllowedSelections)
      .Default(TDBGridEhAllowedSelections{gstRecordBookmarks, gstRectangle, gstColumns, gstAll});
  p.Bool(u"AutoFitColWidths", &TCustomDBGridEh::GetAutoFitColWidths, &TCustomDBGridEh::SetAutoFitColWidths)
      .Default(0);
  // The setter copies with Assign, so the grid keeps its own object and the caller keeps the one
  // passed in. Storing the pointer instead would leave two owners for one object. The other
  // setters below that call Assign follow the same rule.
  p.Object(u"ColumnDefValues", &TCustomDBGridEh::GetColumnDefValues,
           [](TCustomDBGridEh* g, TColumnDefValuesEh* v) { g->GetColumnDefValues()->Assign(v); });
  p.Int(u"ContraColCount", &TCustomDBGridEh::GetContraColCountProp, &TCustomDBGridEh::SetContraColCountProp)
      .Default(0);
  // Written only for a grid that has made its grouping; read into the grid's own object.
  p.Object(
       u"DataGrouping",
       [](const TCustomDBGridEh* g) { return const_cast<TCustomDBGridEh*>(g)->GetDataGrouping(); },
       [](TCustomDBGridEh* g, TDBGridEhDataGroupsEh* v) { g->GetDataGrouping()->Assign(v); })
      .Stored(StoredIf<TCustomDBGridEh>([](const TCustomDBGridEh* g) { return g->HasDataGrouping(); }));
  p.Object(u"EmptyDataInfo", &TCustomDBGridEh::GetEmptyDataInfo,
           [](TCustomDBGridEh* g, TGridEmptyDataInfoEh* v) { g->GetEmptyDataInfo()->Assign(v); });
  p.Object(u"RowDetailPanel", &TCustomDBGridEh::GetRowDetailPanel, &TCustomDBGridEh::SetRowDetailPanel);
  p.Object(u"TreeViewParams", &TCustomDBGridEh::GetTreeViewParams, &TCustomDBGridEh::SetTreeViewParams);
  // The data source is a separate component, so the form holds a reference to it by name, not its
  // properties.
  p.Object(u"DataSource", &TCustomDBAxisGridEh::GetDataSource, &TCustomDBAxisGridEh::SetDataSource);
  p.Object(u"FooterParams", &TCustomDBGridEh::GetFooterParams,
           [](TCustomDBGridEh* g, TDBGridFooterParamsEh* v) { g->GetFooterParams()->Assign(v); });
  p.Int(u"FooterRowCount", &TCustomDBGridEh::GetFooterRowCount, &TCustomDBGridEh::SetFooterRowCount)
      .Default(0);
  p.Int(u"FrozenCols", &TCustomDBGridEh::GetFrozenCols, &TCustomDBGridEh::SetFrozenCols).Default(0);
  p.Object(u"IndicatorTitle", &TCustomDBGridEh::GetIndicatorTitle,
           [](TCustomDBGridEh* g, TDBGridEhIndicatorTitle* v) { g->GetIndicatorTitle()->Assign(v); });
  // Only the row indicator is on by default. Turning it off without choosing anything else writes
  // an empty set, which differs from the entry being absent.
  p.Set(u"IndicatorOptions", TypeInfoIndicatorOptions(), &TCustomDBGridEh::GetIndicatorOptions,
        &TCustomDBGridEh::SetIndicatorOptions)
      .Default(TDBGridEhIndicatorOptions{gioShowRowIndicatorEh});
  p.Object(u"IndicatorParams", &TCustomDBGridEh::GetIndicatorParams,
           [](TCustomDBGridEh* g, TDBGridIndicatorParamsEh* v) { g->GetIndicatorParams()->Assign(v); });
  p.Int(u"MinAutoFitWidth", &TCustomDBGridEh::GetMinAutoFitWidth, &TCustomDBGridEh::SetMinAutoFitWidth)
      .Default(0);
  // The comparison is with the whole set. If one option differs, the form lists the complete set,
  // not the difference: adding dgMultiSelect writes ten names.
  p.Set(u"Options", TypeInfoDBGridOptionsEh(), &TCustomDBGridEh::GetDBOptions, &TCustomDBGridEh::SetDBOptions)
      .Default(kDefaultDBGridOptions);
  // Written independently of Options, against its own constant. Loading replaces the full set, so
  // an option missing from a written list is off even if it belongs to the default.
  p.Set(u"OptionsEh", TypeInfoDBGridEhOptions(), &TCustomDBGridEh::GetOptionsEh,
        &TCustomDBGridEh::SetOptionsEh)
      .Default(kDefaultDBGridEhOptions);
  p.Int(u"RowHeight", &TCustomDBGridEh::GetRowHeight, &TCustomDBGridEh::SetRowHeight).Default(0);
  p.Int(u"RowLines", &TCustomDBGridEh::GetRowLines, &TCustomDBGridEh::SetRowLines).Default(0);
  p.Object(u"RowPanel", &TCustomDBGridEh::GetRowPanel, &TCustomDBGridEh::SetRowPanel);
  p.Bool(u"RowSizingAllowed", &TCustomDBGridEh::GetRowSizingAllowed, &TCustomDBGridEh::SetRowSizingAllowed)
      .Default(0);
  p.Bool(u"SortLocal", &TCustomDBGridEh::GetSortLocal, &TCustomDBGridEh::SetSortLocal).Default(0);
  p.Object(u"STFilter", &TCustomDBGridEh::GetSTFilter, &TCustomDBGridEh::SetSTFilter);
  p.Object(u"SumList", &TCustomDBGridEh::GetSumList,
           [](TCustomDBGridEh* g, TDBGridEhSumList* v) { g->GetSumList()->Assign(v); });
  // The title font lives in the title parameters, written there.
  p.Object(
       u"TitleFont", [](const TCustomDBGridEh* g) { return const_cast<TCustomDBGridEh*>(g)->GetTitleFont(); },
       [](TCustomDBGridEh* g, TFont* v) { g->SetTitleFont(v); })
      .Stored(false);
  p.Object(u"TitleParams", &TCustomDBGridEh::GetTitleParams,
           [](TCustomDBGridEh* g, TDBGridTitleParamsEh* v) { g->GetTitleParams()->Assign(v); });
  // A grid takes the focus unless the form says otherwise, and only then is it written.
  p.Bool(u"TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(1);
  p.Object(u"SearchPanel", &TCustomDBGridEh::GetSearchPanel, &TCustomDBGridEh::SetSearchPanel);
  // There is no setter, so the object itself cannot be replaced through the property; its values
  // are reached through the object that the getter returns.
  p.Object(u"SelectionDrawParams", &TCustomGridEh::GetSelectionDrawParams, nullptr);
  // From here on come the events. Where a third argument is given, it names the type of the
  // handler, which must agree with the field it is attached to, since handlers are matched by that
  // type.
  p.Event(u"OnActiveGroupingStructChanged", &TCustomDBGridEh::OnActiveGroupingStructChanged);
  p.Event(u"OnDataGroupFooterAggregateValue", &TCustomDBGridEh::OnDataGroupFooterAggregateValue,
          u"TDataGroupFooterAggregateValueEventEh");
  p.Event(u"OnDataGroupFooterFinalizeValue", &TCustomDBGridEh::OnDataGroupFooterFinalizeValue,
          u"TDataGroupFooterFinalizeValueEventEh");
  p.Event(u"OnDataGroupFooterToDisplayText", &TCustomDBGridEh::OnDataGroupFooterToDisplayText,
          u"TDataGroupFooterToDisplayTextEventEh");
  p.Event(u"OnDataGroupGetRowText", &TCustomDBGridEh::OnDataGroupGetRowText, u"TDataGroupGetRowTextEventEh");
  p.Event(u"OnAdvDrawDataCell", &TCustomDBGridEh::OnAdvDrawDataCell, u"TDBGridEhAdvDrawColumnDataEvent");
  p.Event(u"OnApplyFilter", &TCustomDBGridEh::OnApplyFilter);
  p.Event(u"OnBuildIndicatorTitleMenu", &TCustomDBGridEh::OnBuildIndicatorTitleMenu,
          u"TDBGridEhBuildIndicatorTitleMenu");
  p.Event(u"OnCellClick", &TCustomDBGridEh::OnCellClick, u"TDBGridEhColumnEvent");
  // Declared by TCustomGridEh, the general grid, and typed for a cell; OnCellClick above uses the
  // column event type instead.
  p.Event(u"OnCellMouseClick", &TCustomGridEh::OnCellMouseClick, u"TGridEhCellMouseEvent");
  p.Event(u"OnCheckButton", &TCustomDBGridEh::OnCheckButton, u"TCheckTitleEhBtnEvent");
  p.Event(u"OnCheckRowHaveDetailPanel", &TCustomDBGridEh::OnCheckRowHaveDetailPanel,
          u"TCheckRowHaveDetailPanelEventEh");
  p.Event(u"OnColEnter", &TCustomDBGridEh::OnColEnter);
  p.Event(u"OnColExit", &TCustomDBGridEh::OnColExit);
  p.Event(u"OnColumnMoved", &TCustomDBGridEh::OnColumnMoved, u"TMovedEvent");
  p.Event(u"OnColWidthsChanged", &TCustomDBGridEh::OnColWidthsChanged);
  p.Event(u"OnDrawColumnCell", &TCustomDBGridEh::OnDrawColumnCell, u"TDrawColumnEhCellEvent");
  p.Event(u"OnDrawDataCell", &TCustomDBGridEh::OnDrawDataCell, u"TDrawDataCellEvent");
  p.Event(u"OnDrawFooterCell", &TCustomDBGridEh::OnDrawFooterCell, u"TDrawFooterCellEvent");
  p.Event(u"OnDataGroupGetFooterParams", &TCustomDBGridEh::OnDataGroupGetFooterParams,
          u"TDataGroupGetFooterParamsEventEh");
  p.Event(u"OnDataGroupGetRowParams", &TCustomDBGridEh::OnDataGroupGetRowParams,
          u"TDataGroupGetRowParamsEventEh");
  p.Event(u"OnDrawTitleCell", &TCustomDBGridEh::OnDrawTitleCell, u"TDBGridEhDrawTitleCellEvent");
  p.Event(u"OnEditButtonClick", &TCustomDBAxisGridEh::OnEditButtonClick);
  p.Event(u"OnFillSTFilterListValues", &TCustomDBGridEh::OnFillSTFilterListValues,
          u"TDBGridEhFillSTFilterListValuesEvent");
  p.Event(u"OnGetBtnParams", &TCustomDBGridEh::OnGetBtnParams, u"TGetBtnEhParamsEvent");
  p.Event(u"OnGetCellParams", &TCustomDBGridEh::OnGetCellParams, u"TGetCellEhParamsEvent");
  p.Event(u"OnGetFooterParams", &TCustomDBGridEh::OnGetFooterParams, u"TGetFooterParamsEvent");
  p.Event(u"OnGetRowHeight", &TCustomDBGridEh::OnGetRowHeight, u"TGetDBGridEhRowHeightEvent");
  p.Event(u"OnGetTitleParams", &TCustomDBGridEh::OnGetTitleParams, u"TDBGridEhTitleParamsEvent");
  // Shares its type with OnCellMouseClick, so one handler can be assigned to both.
  p.Event(u"OnIndicatorTitleMouseDown", &TCustomDBGridEh::OnIndicatorTitleMouseDown,
          u"TGridEhCellMouseEvent");
  p.Event(u"OnMoveRecords", &TCustomDBGridEh::OnMoveRecords, u"TGridMoveRecordsEventEh");
  p.Event(u"OnNavigatorPanelButtonClick", &TCustomDBGridEh::OnNavigatorPanelButtonClick,
          u"TNavigatorPanelButtonClickEventEh");
  p.Event(u"OnRowDetailPanelHide", &TCustomDBGridEh::OnRowDetailPanelHide, u"TCanHideRowDetailPanelEventEh");
  p.Event(u"OnRowDetailPanelShow", &TCustomDBGridEh::OnRowDetailPanelShow, u"TCanShowRowDetailPanelEventEh");
  p.Event(u"OnSelectedRowsItemChanged", &TCustomDBGridEh::OnSelectedRowsItemChanged,
          u"TDBGridSelectedRowsItemChangedEh");
  p.Event(u"OnSelectionChanged", &TCustomDBGridEh::OnSelectionChanged);
  p.Event(u"OnSortMarkingChanged", &TCustomDBGridEh::OnSortMarkingChanged);
  // A field of the grid, distinct from OnAfterRecalcAll of the nested sum list. A form can assign
  // handlers to both.
  p.Event(u"OnSumListAfterRecalcAll", &TCustomDBGridEh::OnSumListAfterRecalcAll);
  p.Event(u"OnSumListRecalcAll", &TCustomDBGridEh::OnSumListRecalcAll);
  p.Event(u"OnTitleBtnClick", &TCustomDBGridEh::OnTitleBtnClick, u"TTitleEhClickEvent");
  // Has the same type as OnCellClick, while OnTitleBtnClick above has a different one, so handlers
  // cannot be swapped between the two title events.
  p.Event(u"OnTitleClick", &TCustomDBGridEh::OnTitleClick, u"TDBGridEhColumnEvent");
  p.Event(u"OnDataHintShow", &TCustomDBGridEh::OnDataHintShow, u"TDBGridEhDataHintShowEvent");
  p.Event(u"OnHintShowPause", &TCustomDBGridEh::OnHintShowPause, u"TDBGridEhHintShowPauseEvent");
}

// The grid's look, its editing permissions and its smaller parameter objects.
void TDBGridEh::PublishedAppearance(TPropBuilder<TDBGridEh>& p) {
  // With all four operations as the default, a grid for which only deletion is forbidden writes
  // the other three names.
  p.Set(u"AllowedOperations", TypeInfoAllowedOperations(), &TCustomDBAxisGridEh::GetAllowedOperations,
        &TCustomDBAxisGridEh::SetAllowedOperations)
      .Default(TDBGridEhAllowedOperations{alopInsertEh, alopUpdateEh, alopDeleteEh, alopAppendEh});
  p.Object(u"BackgroundData", &TCustomDBGridEh::GetDBBackgroundData,
           [](TCustomDBGridEh* g, TDBGridBackgroundDataEh* v) { g->GetDBBackgroundData()->Assign(v); });
  p.Object(u"Border", &TCustomDBAxisGridEh::GetBorder, &TCustomDBAxisGridEh::SetBorder);
  // A grid has a border unless the form says otherwise. The default is ordinal 1, so the grid must
  // set bsSingle itself when it is created.
  p.Enum(u"BorderStyle", TypeInfoGridBorderStyle(), &TCustomGridEh::GetBorderStyle,
         &TCustomGridEh::SetBorderStyle)
      .Default(bsSingle);
  p.Bool(u"DefaultDrawing", &TCustomDBAxisGridEh::GetDefaultDrawing, &TCustomDBAxisGridEh::SetDefaultDrawing)
      .Default(1);
  p.Bool(u"DrawGraphicData", &TCustomDBAxisGridEh::GetDrawGraphicData,
         &TCustomDBAxisGridEh::SetDrawGraphicData)
      .Default(0);
  p.Bool(u"DrawMemoText", &TCustomDBAxisGridEh::GetDrawMemoText, &TCustomDBAxisGridEh::SetDrawMemoText)
      .Default(0);
  p.Object(u"DynProps", &TCustomDBAxisGridEh::GetDynProps, &TCustomDBAxisGridEh::SetDynProps);
  // The default is the empty set, so the entry appears as soon as one action is allowed.
  p.Set(u"EditActions", TypeInfoEditActions(), &TCustomDBGridEh::GetEditActions,
        &TCustomDBGridEh::SetEditActions)
      .Default(TGridEditActionsEh{});
  p.Set(u"EditButtonsShowOptions", TypeInfoEditButtonsShowOptions(),
        &TCustomDBGridEh::GetEditButtonsShowOptions, &TCustomDBGridEh::SetEditButtonsShowOptions)
      .Default(TEditButtonsShowOptionsEh{});
  // No fixed colour can mean not set here, so the grid's own flag decides. With the flag on, the
  // colour is written whatever it is; with it off, the form stays silent and the row colour is not
  // pinned.
  p.IntIdent(u"EvenRowColor", TypeInfoColor(), &TCustomDBGridEh::GetEvenRowColor,
             &TCustomDBGridEh::SetEvenRowColor)
      .NoDefault()
      .Stored(&TCustomDBGridEh::GetEvenRowColorStored);
  // Unlike the row colours, this one has a fixed default, clBtnFace, and is written only when it
  // differs.
  p.IntIdent(u"FixedColor", TypeInfoColor(), &TCustomGridEh::GetFixedColor, &TCustomGridEh::SetFixedColor)
      .Default(clBtnFace);
  p.Bool(u"Flat", &TCustomGridEh::GetFlat, &TCustomGridEh::SetFlat).Default(0);
  // The footer font and the title images live in their parameter objects and are written there.
  p.Object(
       u"FooterFont", [](const TCustomDBGridEh* g) { return g->GetFooterFont(); },
       [](TCustomDBGridEh* g, TFont* v) { g->SetFooterFont(v); })
      .Stored(false);
  p.Object(u"GridLineParams", &TCustomDBGridEh::GetGridLineParams,
           [](TCustomDBGridEh* g, TDBGridLineParamsEh* v) { g->GetGridLineParams()->Assign(v); });
  // The grid's own scroll bar object takes over the values by Assign. Replacing the object would
  // cut it off from the grid that created it.
  p.Object(
      u"HorzScrollBar", [](const TCustomDBGridEh* g) { return g->GetHorzDBScrollBar(); },
      [](TCustomDBGridEh* g, THorzDBGridEhScrollBar* v) { g->GetHorzDBScrollBar()->Assign(v); });
  p.Set(u"IncludeImageModules", TypeInfoIncludeImageModules(), &TCustomDBAxisGridEh::GetIncludeImageModules,
        &TCustomDBAxisGridEh::SetIncludeImageModules)
      .Default(TIncludeImageModulesEh{});
  // Has a flag separate from the even rows' one, so a form can carry either colour without the
  // other.
  p.IntIdent(u"OddRowColor", TypeInfoColor(), &TCustomDBGridEh::GetOddRowColor,
             &TCustomDBGridEh::SetOddRowColor)
      .NoDefault()
      .Stored(&TCustomDBGridEh::GetOddRowColorStored);
  p.Object(u"PopupMenuParams", &TCustomDBGridEh::GetPopupMenuParams,
           [](TCustomDBGridEh* g, TDBGridEhPopupMenuParams* v) { g->GetPopupMenuParams()->Assign(v); });
  p.Bool(u"ReadOnly", &TCustomDBAxisGridEh::GetReadOnly, &TCustomDBAxisGridEh::SetReadOnly).Default(0);
  p.Object(u"TitleImages", &TCustomDBGridEh::GetTitleImages, &TCustomDBGridEh::SetTitleImages).Stored(false);
  // Works like the horizontal bar, but with the vertical type, whose defaults for smooth stepping
  // and whose size property name are different.
  p.Object(
      u"VertScrollBar", [](const TCustomDBGridEh* g) { return g->GetVertDBScrollBar(); },
      [](TCustomDBGridEh* g, TVertDBGridEhScrollBar* v) { g->GetVertDBScrollBar()->Assign(v); });
}
