// Controllers, groups and sub-details: collecting the bands and nested controllers of a master, the
// record loop, and opening and closing groups when their value changes.
#include "reportlib/engine/QRControllers.h"

#include <algorithm>

#include "platform/classes/Lists.h"
#include "platform/data/DataSet.h"
#include "reportlib/engine/QRPrintable.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/output/QRError.h"

namespace {

// Appends the band and its chain of child bands. It stops at the first band already in the list,
// which keeps entries unique and also ends a child chain that loops back on itself. A null band
// adds nothing.
void RegisterChain(TQRCustomBand* band, std::vector<TQRCustomBand*>& list) {
  for (TQRCustomBand* b = band; b; b = b->GetChildBand()) {
    if (std::find(list.begin(), list.end(), b) != list.end()) return;
    list.push_back(b);
  }
}

}  // namespace

// ---- TQRCustomController ----

TQRCustomController::TQRCustomController(TComponent* owner) : TComponent(nullptr), orgOwner_(owner) {}

TQRCustomController::~TQRCustomController() = default;

// Takes a report, a controller or a controller band as master. This controller itself or another
// kind of component is refused silently and the old master stays; null clears it.
void TQRCustomController::SetMaster(TComponent* value) {
  if (value == this) return;
  if (value && !dynamic_cast<TCustomRezavOze*>(value) && !dynamic_cast<TQRCustomController*>(value) &&
      !dynamic_cast<TQRControllerBand*>(value))
    return;
  if (master_) master_->RemoveFreeNotification(this);
  master_ = value;
  if (value) value->FreeNotification(this);
}

void TQRCustomController::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // master_ is a borrowed pointer. The free notification asked for in SetMaster leads here, so it
  // does not outlive the component it points to.
  if (operation == opRemove && component == master_) master_ = nullptr;
}

void TQRCustomController::GetValue(TQREvResult& Value) { SetErrorResult(String(), Value); }

// Publishes the current GetValue result under the constant that Prepare looked up. Before Prepare
// and after Unprepare evConstant_ is null and the call does nothing.
void TQRCustomController::UpdateConstant() {
  if (!evConstant_ || !parentReport_) return;
  TQREvResult value;
  GetValue(value);
  parentReport_->GetFunctions()->SetConstant(evConstant_, value);
}

// Rebuilds the tree below this controller from scratch. Components belong here when their Master
// is selfCheck_, and nested controllers collect in turn, so one call on the top controller gathers
// the whole report.
void TQRCustomController::Collect() {
  printBeforeList_.clear();
  printAfterList_.clear();
  groupList_.clear();
  if (!selfCheck_) return;
  auto scan = [this](TComponent* owner) {
    if (!owner) return;
    for (int i = 0; i < owner->GetComponentCount(); ++i) {
      TComponent* c = owner->GetComponent(i);
      TQRCustomController* controller = dynamic_cast<TQRCustomController*>(c);
      // A controller band is not a controller itself, so its own one stands in, made on demand. It
      // comes back null for a band being destroyed, which the next test skips.
      if (auto* band = dynamic_cast<TQRControllerBand*>(c)) controller = band->GetController();
      if (controller && controller != this && controller->GetMaster() == selfCheck_) {
        if (std::find(printBeforeList_.begin(), printBeforeList_.end(), controller) !=
                printBeforeList_.end() ||
            std::find(printAfterList_.begin(), printAfterList_.end(), controller) != printAfterList_.end())
          continue;
        // Set before the nested Collect, whose AddDataSets reaches the report's dataset list
        // through it.
        controller->SetParentReport(parentReport_);
        (controller->GetPrintBefore() ? printBeforeList_ : printAfterList_).push_back(controller);
        controller->Collect();
      }
      // The order in which groups are found is their nesting order: index 0 is the outermost, and
      // a change there reopens the ones behind it. Groups being destroyed are left out.
      if (auto* group = dynamic_cast<TQRGroup*>(c);
          group && group->GetMaster() == selfCheck_ && !group->GetComponentState().Contains(csDestroying) &&
          std::find(groupList_.begin(), groupList_.end(), group) == groupList_.end()) {
        group->GroupIndex = static_cast<Integer>(groupList_.size());
        group->SetParentReport(parentReport_);
        groupList_.push_back(group);
      }
    }
  };
  scan(selfCheck_->GetOwner());
  scan(selfCheck_);
  // Runs after the nested controllers have collected, so their datasets enter the report's list
  // ahead of this one's.
  AddDataSets();
}

void TQRCustomController::AddDataSets() {}

// Needs Collect to have run on the whole tree first: the group expressions are prepared against
// the full list of datasets, and parentReport_ is used without a test.
void TQRCustomController::Prepare() {
  notifyList_.clear();
  for (TQRCustomController* c : printBeforeList_) c->Prepare();
  for (TQRCustomController* c : printAfterList_) c->Prepare();
  for (TQRGroup* group : groupList_) {
    group->Evaluator.SetDataSets(parentReport_->GetAllDataSets());
    group->Evaluator.SetEnvironment(parentReport_->GetFunctions());
    group->Evaluator.Prepare(group->GetExpression());
    // With no stored value, the first CheckGroups takes the current one and opens the group
    // instead of comparing.
    group->HasResult = false;
    group->InGroup = false;
    group->PrintPageNumber = 1;
  }
  // The constant is found by the name of the component given to the constructor, which ties the
  // name in an expression to this controller.
  evConstant_ = orgOwner_ ? parentReport_->GetFunctions()->GetConstant(orgOwner_->GetName()) : nullptr;
}

void TQRCustomController::Unprepare() {
  for (TQRCustomController* c : printBeforeList_) c->Unprepare();
  for (TQRCustomController* c : printAfterList_) c->Unprepare();
  for (TQRGroup* group : groupList_) group->Evaluator.UnPrepare();
  evConstant_ = nullptr;
}

void TQRCustomController::RunBeforeControllers() {
  for (TQRCustomController* c : printBeforeList_) c->Execute();
}

void TQRCustomController::RunAfterControllers() {
  for (TQRCustomController* c : printAfterList_) c->Execute();
}

// Without bands of its own, the base still runs the nested controllers, so that they can print.
void TQRCustomController::PrintEmpty() {
  RunBeforeControllers();
  RunAfterControllers();
}

// The base has no records to walk; TQRController replaces this with the record loop.
void TQRCustomController::Execute() {
  if (printIfEmpty_) PrintEmpty();
}

// Lists bands in printing order: group headers from the outside in, nested controllers, then group
// footers from the inside out.
void TQRCustomController::RegisterBands(std::vector<TQRCustomBand*>& list) {
  for (TQRGroup* g : groupList_) RegisterChain(g, list);
  for (TQRCustomController* c : printBeforeList_) c->RegisterBands(list);
  for (TQRCustomController* c : printAfterList_) c->RegisterBands(list);
  for (auto it = groupList_.rbegin(); it != groupList_.rend(); ++it)
    RegisterChain((*it)->GetFooterBand(), list);
}

// Adding a client twice has no effect. Prepare empties the list, so clients have to register after
// it.
void TQRCustomController::AddNotifyClient(TQRPrintable* value) {
  if (std::find(notifyList_.begin(), notifyList_.end(), value) == notifyList_.end())
    notifyList_.push_back(value);
}

void TQRCustomController::NotifyClients(Integer Operation) {
  for (TQRPrintable* p : notifyList_) p->ControllerNotify(this, Operation);
}

bool TQRCustomController::IsColHeader(const TQRCustomBand* band) const {
  return std::find(colHeaders_.begin(), colHeaders_.end(), band) != colHeaders_.end();
}

// Marks in FReprint the groups that open on the current record and returns true when an open group
// has to close first. With three groups and a change in the second, the first gets false, the
// second and third get true, and the result is true. On the first record all are marked, but the
// result is false, as there is nothing to close.
bool TQRCustomController::CheckGroups() {
  for (size_t i = 0; i < groupList_.size(); ++i) {
    TQRGroup* group = groupList_[i];
    group->FReprint = false;
    bool changed = false;
    if (!group->HasResult) {
      group->Evaluator.Value(group->GroupValue);
      group->FReprint = true;
      group->HasResult = true;
    } else if (group->Evaluator.ValueChanged(group->GroupValue)) {
      group->FReprint = true;
      changed = true;
    }
    if (!changed) continue;
    // Inner groups restart with the outer one even if their own value is the same: a city of the
    // same name under a new country is a new group.
    for (size_t j = i + 1; j < groupList_.size(); ++j) {
      TQRGroup* inner = groupList_[j];
      inner->Evaluator.Value(inner->GroupValue);
      inner->FReprint = true;
      inner->HasResult = true;
    }
    return true;
  }
  return false;
}

void TQRCustomController::PrintGroupHeaders() {
  for (TQRGroup* group : groupList_) {
    if (!group->FReprint) continue;
    // A header already printed among the column headers is not printed again; clearing the flag
    // below lets the next opening print normally.
    if (!group->GetPrintedInHeader()) {
      parentReport_->PrintBand(group);
      group->InGroup = true;
      // Read after printing, so that a page or column started by the band itself is counted.
      group->PrintPageNumber = parentReport_->GetPageNumber();
      group->PrintColumnNumber = parentReport_->GetCurrentColumn();
    }
    group->SetPrintedInHeader(false);
    group->InGroup = true;
  }
}

// Goes backwards, so inner groups close before the outer ones. A group without a footer band is
// closed just the same.
void TQRCustomController::PrintGroupFooters() {
  for (auto it = groupList_.rbegin(); it != groupList_.rend(); ++it) {
    TQRGroup* group = *it;
    if (!group->FReprint) continue;
    if (group->GetFooterBand()) parentReport_->PrintBand(group->GetFooterBand());
    group->InGroup = false;
    group->SetPrintedInHeader(false);
  }
}

// ---- TQRController ----

void TQRController::SetDataSet(TDataSet* value) {
  if (dataSet_) dataSet_->RemoveFreeNotification(this);
  dataSet_ = value;
  if (value) value->FreeNotification(this);
}

// Shared by the band fields: moves the free notification from the old band to the new one, so that
// Notification can clear the field when the band is freed. Null just clears it.
void TQRController::SetBandRef(TQRCustomBand*& field, TQRCustomBand* value) {
  if (field) field->RemoveFreeNotification(this);
  field = value;
  if (value) value->FreeNotification(this);
}

void TQRController::Notification(TComponent* component, TOperation operation) {
  TQRCustomController::Notification(component, operation);
  if (operation != opRemove) return;
  // The fields are tested independently, so a component held in more than one of them is cleared
  // from all.
  if (component == dataSet_) dataSet_ = nullptr;
  if (component == detail_) detail_ = nullptr;
  if (component == header_) header_ = nullptr;
  if (component == footer_) footer_ = nullptr;
}

bool TQRController::DataSetActive() const { return dataSet_ && dataSet_->GetActive(); }

// Adds an active dataset once, even when several controllers use it. A dataset that is closed at
// Collect time stays out of the list the group expressions are prepared with.
void TQRController::AddDataSets() {
  if (DataSetActive() && parentReport_ && parentReport_->GetAllDataSets()) {
    TList* list = parentReport_->GetAllDataSets();
    if (list->IndexOf(dataSet_) < 0) list->Add(dataSet_);
  }
}

// Follows the order in which Execute prints, with header_ and footer_ around the groups and
// detail_ between the nested controllers.
void TQRController::RegisterBands(std::vector<TQRCustomBand*>& list) {
  RegisterChain(header_, list);
  for (TQRGroup* g : groupList_) RegisterChain(g, list);
  for (TQRCustomController* c : printBeforeList_) c->RegisterBands(list);
  RegisterChain(detail_, list);
  for (TQRCustomController* c : printAfterList_) c->RegisterBands(list);
  for (auto it = groupList_.rbegin(); it != groupList_.rend(); ++it)
    RegisterChain((*it)->GetFooterBand(), list);
  RegisterChain(footer_, list);
}

// One pass without a record: header, nested controllers, detail and footer print once, while group
// headers and footers are left out.
void TQRController::PrintEmpty() {
  parentReport_->PrintBand(header_);
  RunBeforeControllers();
  parentReport_->PrintBand(detail_);
  RunAfterControllers();
  parentReport_->PrintBand(footer_);
}

// Steps to the next record, reports in moreData whether there is one, and returns true if the
// dataset made the step. On the event path moreData is false beforehand, so a handler that leaves
// it alone ends the loop.
inline bool TQRController::NextRecord(bool& moreData) {
  if (DataSetActive()) {
    dataSet_->Next();
    moreData = !dataSet_->GetEof();
    return true;
  }
  moreData = false;
  if (OnNeedData) OnNeedData(selfCheck_, moreData);
  return false;
}

void TQRController::Execute() {
  TCustomRezavOze* r = parentReport_;
  if (!r) return;
  // The report's own controller runs the page-wide work: column headers, messages and the final
  // progress. Sub-details run the same loop inside it without these.
  const bool isMain = r->GetController() == this;
  if (isMain && r->UsePreviewLinks) r->InitialiseLinkPages();
  colHeaders_.clear();
  if (isMain) {
    if (TQRCustomBand* header = r->GetBands()->ColumnHeaderBand(); header && header->GetEnabled())
      colHeaders_.push_back(header);
    for (TQRGroup* group : groupList_)
      if (group->GetReprintOnNewPage()) colHeaders_.push_back(group);
  }
  // A sub-detail executes again for each record of its master, so group values left from the
  // previous run must not count.
  for (TQRGroup* group : groupList_) group->HasResult = false;
  if (!DataSetActive() && !OnNeedData) {
    if (printIfEmpty_) PrintEmpty();
    return;
  }
  bool moreData = true;
  Integer count = 1;
  auto* report = dynamic_cast<TRezavOze*>(r);
  // Progress is counted on the report's own dataset; other datasets and OnNeedData runs post no
  // percentage from the loop.
  const bool reportDataSet = report && DataSetActive() && report->GetDataSet() == dataSet_;
  if (DataSetActive()) {
    dataSet_->First();
    moreData = !dataSet_->GetEof();
    if (reportDataSet) count = report->GetRecordCount();
    if (!moreData && printIfEmpty_) PrintEmpty();
  } else {
    // The handler is asked before the first detail and again after each one. For three records it
    // is called four times, answering true three times and then false.
    OnNeedData(selfCheck_, moreData);
  }
  detailNumber_ = 0;
  if (detail_) detail_->SetNotifyController(this);
  if (!moreData) return;
  TQRPrinter* printer = r->GetQRPrinter();
  TQRRunGlobals& g = QRRunGlobals();
  if (r->GetCancelled()) return;
  r->PrintBand(header_);
  // Column headers are printed here on the first page, or where a composite carries on in the
  // middle of a document.
  if (isMain && (r->GetPageNumber() < 2 || g.CompositeContinuation))
    for (TQRCustomBand* band : colHeaders_) {
      // Groups in the list are group headers by type. They pass as column headers just for this
      // print and get their type back afterwards, and the flag stops PrintGroupHeaders from
      // printing them twice.
      const TQRBandType type = band->GetBandType();
      band->SetBandType(rbColumnHeader);
      r->PrintBand(band);
      band->SetBandType(type);
      band->SetPrintedInHeader(true);
    }
  // Primes the groups: values were reset above, so all are marked to open and the result, false
  // here, is not needed.
  CheckGroups();
  r->UserCancel = false;
  // Remembered from the start, so that a dataset closed during the run can be told from a run
  // driven by OnNeedData.
  const bool walksDataSet = DataSetActive();
  Int64 progressAt = 0;
  while (moreData) {
    if (isMain) {
      r->ProcessRunMessages();
      // A handler that ran meanwhile may have closed or freed the dataset under the loop.
      if (walksDataSet && !DataSetActive()) [[unlikely]]
        throw EQRError(u"The report's dataset was closed during generation");
    }
    // A cancel leaves at once, without closing groups or printing the footer.
    if (printer->GetCancelled() || r->GetCancelled()) [[unlikely]]
      return;
    // Preparing at design time stops once the second page has been reached.
    if (r->PreparingDesignTime && r->GetPageNumber() > 1) [[unlikely]]
      return;
    // Counts from 0 for the record being printed; after the increment detailNumber_ is the number
    // of records begun, which the percentage uses.
    g.CurrentDetailNumber = detailNumber_;
    ++detailNumber_;
    // Headers are due only where a group opened: looked at here, without a call at every record.
    for (const TQRGroup* group : groupList_)
      if (group->FReprint) {
        PrintGroupHeaders();
        break;
      }
    RunBeforeControllers();
    r->PrintBand(detail_);
    RunAfterControllers();
    const bool withDataSet = NextRecord(moreData);
    // Looks at the next record before it prints. Without a next record the check is skipped, and
    // CloseGroups after the loop closes the groups instead.
    if (moreData && !groupList_.empty() && CheckGroups()) [[unlikely]] {
      // The footers of the closing groups print on their group's last record; a forward-only
      // cursor cannot go back to it, so there they print on the record that opened the next group.
      if (withDataSet && !dataSet_->IsUniDirectional()) {
        dataSet_->Prior();
        PrintGroupFooters();
        dataSet_->Next();
      } else {
        PrintGroupFooters();
      }
    }
    // Posted where the percentage moves: the record it next moves at is worked out once per move.
    if (reportDataSet && count != 0 && detailNumber_ >= progressAt) {
      // Widened to 64 bits so that the product with 100 cannot overflow on large counts.
      const Integer percent = static_cast<Integer>(Int64(detailNumber_) * 100 / count);
      printer->SetProgress(percent);
      // The next record at which the percentage rises, rounded up. With 200 records, record 1
      // gives 0 percent and the next post is due at (1 * 200 + 99) / 100 = 2, where it becomes 1
      // percent.
      progressAt = count > 0 ? (Int64(percent + 1) * count + 99) / 100 : 0;
    }
    // Ends the loop without the early return: unless a cancel is seen below, open groups are still
    // closed and the footer printed.
    moreData = moreData && !r->UserCancel;
    if (r->GetPagesInPreview() > 0) [[unlikely]]
      moreData = moreData && printer->GetPageNumber() <= r->GetPagesInPreview();
  }
  if (printer->GetCancelled() || r->GetCancelled()) return;
  CloseGroups();
  if (isMain) printer->SetProgress(100);
  if (footer_) {
    // The footer needs a started page before the space left can be measured; if it does not fit,
    // it moves to a new column.
    if (r->GetPageNumber() == 0) r->NewPage(true);
    if (footer_->GetSize()->GetRaw(0) > r->AvailableSpace()) r->NewColumn();
    r->PrintBand(footer_);
  }
}

// Marks all groups as ending, so that the footers print from the innermost out after the last
// record.
void TQRController::CloseGroups() {
  for (TQRGroup* group : groupList_) group->FReprint = true;
  PrintGroupFooters();
}

// ---- TQRGroup ----

void TQRGroup::Published(TPropBuilder<TQRGroup>& p) {
  p.Str(u"Expression", &TQRGroup::GetExpression, &TQRGroup::SetExpression);
  p.Object(u"FooterBand", &TQRGroup::GetFooterBand, &TQRGroup::SetFooterBand);
  p.Object(u"Master", &TQRGroup::GetMaster, &TQRGroup::SetMaster);
  p.Bool(u"ReprintOnNewPage", &TQRGroup::GetReprintOnNewPage, &TQRGroup::SetReprintOnNewPage).Default(false);
}

TQRGroup::TQRGroup(TComponent* owner) : TQRCustomBand(owner) { SetBandType(rbGroupHeader); }

TQRGroup::~TQRGroup() = default;

// Makes the band a group footer and has an available report rebuild its band list, since the
// footer's place there depends on this link.
void TQRGroup::SetFooterBand(TQRCustomBand* value) {
  if (footerBand_) footerBand_->RemoveFreeNotification(this);
  footerBand_ = value;
  if (value) {
    value->FreeNotification(this);
    value->SetBandType(rbGroupFooter);
  }
  if (GetParentReport() && GetParentReport()->GetAvailable()) GetParentReport()->RebuildBandList();
}

// The master decides which controller collects this group. Components other than a report or a
// controller band are refused and the old master stays.
void TQRGroup::SetMaster(TComponent* value) {
  if (value && !dynamic_cast<TQRControllerBand*>(value) && !dynamic_cast<TCustomRezavOze*>(value)) return;
  if (master_) master_->RemoveFreeNotification(this);
  master_ = value;
  if (value) value->FreeNotification(this);
  if (GetParentReport() && GetParentReport()->GetAvailable()) GetParentReport()->RebuildBandList();
}

// A group placed on a report takes it as master, but a master already set is kept.
void TQRGroup::SetParent(TWinControl* parent) {
  TQRCustomBand::SetParent(parent);
  if (!master_)
    if (auto* report = dynamic_cast<TCustomRezavOze*>(GetParent())) SetMaster(report);
}

void TQRGroup::Notification(TComponent* component, TOperation operation) {
  TQRCustomBand::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == footerBand_) footerBand_ = nullptr;
  if (component == master_) master_ = nullptr;
}

// ---- TQRControllerBand and TQRSubDetail ----

TQRControllerBand::TQRControllerBand(TComponent* owner) : TQRCustomBand(owner) {}

TQRControllerBand::~TQRControllerBand() {
  // Nothing makes a controller for a band on its way out.
  Destroying();
  controller_.reset();
}

std::unique_ptr<TQRController> TQRControllerBand::CreateController() {
  // The base constructor gives TComponent no owner, so the band's unique_ptr is what frees the
  // controller.
  return std::make_unique<TQRController>(this);
}

// Made on first use and wired to the band as its detail and as the identity that nested components
// name as Master. Returns null when the band is being destroyed and has no controller left.
TQRController* TQRControllerBand::GetController() const {
  if (!controller_ && !GetComponentState().Contains(csDestroying)) {
    auto* self = const_cast<TQRControllerBand*>(this);
    controller_ = self->CreateController();
    controller_->SetDetail(self);
    controller_->SetSelfCheck(self);
    controller_->SetParentReport(GetParentReport());
    controller_->SetMaster(master_);
  }
  return controller_.get();
}

void TQRControllerBand::SetMaster(TComponent* value) {
  // Walks up the chain of masters and refuses a link that leads back here. If A has B as master,
  // giving B the master A goes from A to B, which is this band, and the old master stays.
  for (TComponent* m = value; m;) {
    if (m == this) return QRRefuseCircularLink(this);
    auto* band = dynamic_cast<TQRControllerBand*>(m);
    m = band ? band->GetMaster() : nullptr;
  }
  if (master_) master_->RemoveFreeNotification(this);
  master_ = value;
  // Collect compares the controller's master, not the band's, so the two have to change together.
  GetController()->SetMaster(value);
  if (value) value->FreeNotification(this);
  if (GetParentReport() && GetParentReport()->GetAvailable()) GetParentReport()->RebuildBandList();
}

void TQRControllerBand::SetParent(TWinControl* parent) {
  TQRCustomBand::SetParent(parent);
  if (!master_)
    if (auto* report = dynamic_cast<TCustomRezavOze*>(GetParent())) SetMaster(report);
}

void TQRControllerBand::SetParentReport(TCustomRezavOze* value) {
  // The variable is registered with the old report, so it has to go while GetParentReport still
  // returns that one.
  if (value != GetParentReport()) DeleteLocalVariable();
  TQRCustomBand::SetParentReport(value);
  if (TQRController* c = GetController()) c->SetParentReport(value);
  CreateLocalVariable();
}

void TQRControllerBand::SetName(const String& newName) {
  if (newName == GetName()) return;
  // The variable is registered under the band's name and deleted by it, so it is removed before
  // the rename and made again after it.
  DeleteLocalVariable();
  TQRCustomBand::SetName(newName);
  CreateLocalVariable();
}

// Does nothing when the variable exists, or when its value, the band's name or the report is
// missing. Callers can therefore try again after each change.
void TQRControllerBand::CreateLocalVariable() {
  String value;
  GetLocalVariableValue(value);
  if (localVarCreated_ || value.empty() || GetName().empty() || !GetParentReport()) return;
  GetParentReport()->GetFunctions()->AddFunction(GetName(), value);
  localVarCreated_ = true;
}

// Looks the function up by the current name and report, so it must run before either of them
// changes.
void TQRControllerBand::DeleteLocalVariable() {
  if (!localVarCreated_) return;
  localVarCreated_ = false;
  if (GetParentReport()) GetParentReport()->GetFunctions()->DeleteFunction(GetName());
}

void TQRControllerBand::Notification(TComponent* component, TOperation operation) {
  TQRCustomBand::Notification(component, operation);
  if (operation == opRemove && component == master_) master_ = nullptr;
}

void TQRSubDetail::Published(TPropBuilder<TQRSubDetail>& p) {
  p.Object(u"Bands", &TQRSubDetail::GetBands, &TQRSubDetail::SetBands);
  p.Object(u"DataSet", &TQRSubDetail::GetDataSet, &TQRSubDetail::SetDataSet);
  p.Object(u"HeaderBand", &TQRSubDetail::GetHeaderBand, &TQRSubDetail::SetHeaderBand);
  p.Object(u"FooterBand", &TQRSubDetail::GetFooterBand, &TQRSubDetail::SetFooterBand);
  p.Object(u"Master", &TQRSubDetail::GetMaster, &TQRSubDetail::SetMaster);
  p.Bool(u"PrintBefore", &TQRSubDetail::GetPrintBefore, &TQRSubDetail::SetPrintBefore).Default(false);
  p.Bool(u"PrintIfEmpty", &TQRSubDetail::GetPrintIfEmpty, &TQRSubDetail::SetPrintIfEmpty).Default(true);
}

TQRSubDetail::TQRSubDetail(TComponent* owner)
    : TQRControllerBand(owner), bands_(std::make_unique<TQRSubDetailGroupBands>(this)) {
  SetBandType(rbSubDetail);
}

TQRSubDetail::~TQRSubDetail() = default;

void TQRSubDetailGroupBands::Published(TPropBuilder<TQRSubDetailGroupBands>& p) {
  using B = TQRSubDetailGroupBands;
  // The bands themselves are stored; the switches only make or free them.
  p.Bool(u"HasHeader", &B::GetHasHeader, &B::SetHasHeader).Stored(false);
  p.Bool(u"HasFooter", &B::GetHasFooter, &B::SetHasFooter).Stored(false);
}

TQRCustomBand* TQRSubDetailGroupBands::GetHeaderBand() const { return owner_->GetHeaderBand(); }
TQRCustomBand* TQRSubDetailGroupBands::GetFooterBand() const { return owner_->GetFooterBand(); }

// Switching on creates a band through the parent report and does nothing without one. Switching
// off deletes the band, and the controller's Notification clears the pointer to it.
void TQRSubDetailGroupBands::SetHasHeader(bool value) {
  if (value == GetHasHeader()) return;
  TCustomRezavOze* report = owner_->GetParentReport();
  if (!value)
    delete GetHeaderBand();
  else if (report)
    owner_->SetHeaderBand(report->CreateBand(rbGroupHeader));
}

// Works as SetHasHeader does, with the footer band.
void TQRSubDetailGroupBands::SetHasFooter(bool value) {
  if (value == GetHasFooter()) return;
  TCustomRezavOze* report = owner_->GetParentReport();
  if (!value)
    delete GetFooterBand();
  else if (report)
    owner_->SetFooterBand(report->CreateBand(rbGroupFooter));
}

// The sub-detail keeps no pointer of its own: the controller holds the band and prints it ahead of
// the first record. The band becomes a group header by type.
void TQRSubDetail::SetHeaderBand(TQRCustomBand* value) {
  GetController()->SetHeader(value);
  if (value) value->SetBandType(rbGroupHeader);
}

// Stored in the controller as well, which prints it after the groups have closed.
void TQRSubDetail::SetFooterBand(TQRCustomBand* value) {
  GetController()->SetFooter(value);
  if (value) value->SetBandType(rbGroupFooter);
}
