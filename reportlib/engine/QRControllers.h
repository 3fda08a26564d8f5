// Controllers, groups and sub-details: the record loop over a dataset that prints the detail band
// once per record between a header and a footer, opens and closes groups when their expression
// changes, and runs nested controllers before or after each record.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/Component.h"
#include "reportlib/engine/QRBands.h"
#include "reportlib/engine/QREvaluator.h"

class TDataSet;
class TQRPrintable;
class TQRGroup;
class TQRControllerBand;

class TQRCustomController : public TComponent {
  KIV_CLASS(TQRCustomController, TComponent)
 public:
  explicit TQRCustomController(TComponent* owner);
  ~TQRCustomController() override;

  TComponent* GetMaster() const { return master_; }
  void SetMaster(TComponent* value);
  TComponent* GetSelfCheck() const { return selfCheck_; }
  void SetSelfCheck(TComponent* value) { selfCheck_ = value; }
  TCustomRezavOze* GetParentReport() const { return parentReport_; }
  void SetParentReport(TCustomRezavOze* value) { parentReport_ = value; }
  bool GetPrintIfEmpty() const { return printIfEmpty_; }
  void SetPrintIfEmpty(bool value) { printIfEmpty_ = value; }
  bool GetPrintBefore() const { return printBefore_; }
  virtual void SetPrintBefore(bool value) { printBefore_ = value; }
  const std::vector<TQRGroup*>& GetGroupList() const { return groupList_; }
  const std::vector<TQRPrintable*>& GetNotifyList() const { return notifyList_; }
  const std::vector<TQRCustomBand*>& GetColHeaders() const { return colHeaders_; }

  virtual void GetValue(TQREvResult& Value);
  virtual void Collect();
  virtual void Execute();
  virtual void Prepare();
  virtual void Unprepare();
  virtual void RunAfterControllers();
  virtual void RunBeforeControllers();
  virtual void PrintEmpty();
  // Appends the bands in print order, each with its child chain, none twice.
  virtual void RegisterBands(std::vector<TQRCustomBand*>& list);
  virtual void AddDataSets();
  void UpdateConstant();

  void AddNotifyClient(TQRPrintable* value);
  // Tells every notification client of a printed detail.
  void NotifyClients(Integer Operation);
  bool IsColHeader(const TQRCustomBand* band) const;
  // The controller as a record-walking one, or null: a band asks at every print, cheaper than a cast.
  TQRController* AsController() const { return asController_; }

  // Groups: whether any value changed (later groups restart too); headers and footers of the groups due.
  bool CheckGroups();
  void PrintGroupHeaders();
  void PrintGroupFooters();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

  TComponent* orgOwner_;
  TComponent* selfCheck_ = nullptr;
  TComponent* master_ = nullptr;
  TCustomRezavOze* parentReport_ = nullptr;
  std::vector<TQRCustomController*> printBeforeList_, printAfterList_;
  std::vector<TQRGroup*> groupList_;
  std::vector<TQRPrintable*> notifyList_;
  std::vector<TQRCustomBand*> colHeaders_;
  bool printIfEmpty_ = true;
  bool printBefore_ = false;
  TQREvElement* evConstant_ = nullptr;

 private:
  friend class TQRController;
  TQRController* asController_ = nullptr;
};

class TQRController : public TQRCustomController {
  KIV_CLASS(TQRController, TQRCustomController)
 public:
  explicit TQRController(TComponent* owner) : TQRCustomController(owner) { asController_ = this; }

  TDataSet* GetDataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* value);
  TQRCustomBand* GetDetail() const { return detail_; }
  void SetDetail(TQRCustomBand* value) { SetBandRef(detail_, value); }
  TQRCustomBand* GetHeader() const { return header_; }
  void SetHeader(TQRCustomBand* value) { SetBandRef(header_, value); }
  TQRCustomBand* GetFooter() const { return footer_; }
  void SetFooter(TQRCustomBand* value) { SetBandRef(footer_, value); }
  Integer GetDetailNumber() const { return detailNumber_; }

  void Execute() override;
  void PrintEmpty() override;
  void RegisterBands(std::vector<TQRCustomBand*>& list) override;
  void AddDataSets() override;

  TQROnNeedDataEvent OnNeedData;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void SetBandRef(TQRCustomBand*& field, TQRCustomBand* value);
  bool DataSetActive() const;
  bool NextRecord(bool& moreData);
  void CloseGroups();

  TDataSet* dataSet_ = nullptr;
  TQRCustomBand *detail_ = nullptr, *header_ = nullptr, *footer_ = nullptr;
  Integer detailNumber_ = 0;
};

class TQRGroup : public TQRCustomBand {
  KIV_CLASS(TQRGroup, TQRCustomBand)
 public:
  TQRGroup* AsGroup() override { return this; }
  static void Published(TPropBuilder<TQRGroup>& p);
  explicit TQRGroup(TComponent* owner);
  ~TQRGroup() override;

  const String& GetExpression() const { return expression_; }
  void SetExpression(const String& value) { expression_ = value; }
  TQRCustomBand* GetFooterBand() const { return footerBand_; }
  void SetFooterBand(TQRCustomBand* value);
  TComponent* GetMaster() const { return master_; }
  void SetMaster(TComponent* value);
  bool GetReprintOnNewPage() const { return reprintOnNewPage_; }
  void SetReprintOnNewPage(bool value) { reprintOnNewPage_ = value; }
  void SetParent(TWinControl* parent) override;

  // Run state, kept by the controller.
  TQREvaluator Evaluator;
  bool FReprint = false;
  TQREvResult GroupValue;
  bool HasResult = false;
  bool InGroup = false;
  Integer PrintPageNumber = 0, PrintColumnNumber = 0;
  Integer GroupIndex = 0;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  String expression_;
  TQRCustomBand* footerBand_ = nullptr;
  TComponent* master_ = nullptr;
  bool reprintOnNewPage_ = false;
};

class TQRControllerBand : public TQRCustomBand {
  KIV_CLASS(TQRControllerBand, TQRCustomBand)
 public:
  explicit TQRControllerBand(TComponent* owner);
  ~TQRControllerBand() override;

  // The band's controller, made by CreateController on first use, once the band is whole (a virtual
  // called from the constructor would reach the base's); none for a band being destroyed that never
  // made one.
  TQRController* GetController() const;
  TComponent* GetMaster() const { return master_; }
  // A master whose chain through controller bands leads back here is refused.
  virtual void SetMaster(TComponent* value);
  bool GetPrintBefore() const { return GetController()->GetPrintBefore(); }
  void SetPrintBefore(bool value) { GetController()->SetPrintBefore(value); }
  bool GetPrintIfEmpty() const { return GetController()->GetPrintIfEmpty(); }
  void SetPrintIfEmpty(bool value) { GetController()->SetPrintIfEmpty(value); }
  void SetParent(TWinControl* parent) override;
  void SetParentReport(TCustomRezavOze* value) override;
  void SetName(const String& newName) override;
  void AddNotifyClient(TQRPrintable* value) { GetController()->AddNotifyClient(value); }

  // A band whose local variable text is not empty registers it in the report's environment as a
  // function under the band's own name; the standard bands give none.
  virtual void CreateLocalVariable();
  virtual void DeleteLocalVariable();
  virtual void GetLocalVariableValue(String& Value) { Value.clear(); }

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  // A descendant may print its records with a controller of its own class.
  virtual std::unique_ptr<TQRController> CreateController();

 private:
  mutable std::unique_ptr<TQRController> controller_;

 protected:
  TComponent* master_ = nullptr;
  bool localVarCreated_ = false;
};

class TQRSubDetail;

// Switches that create (through the report) or free a sub-detail's header and footer bands.
class TQRSubDetailGroupBands : public TPersistent {
  KIV_CLASS(TQRSubDetailGroupBands, TPersistent)
 public:
  static void Published(TPropBuilder<TQRSubDetailGroupBands>& p);
  explicit TQRSubDetailGroupBands(TQRSubDetail* owner) : owner_(owner) {}

  bool GetHasHeader() const { return GetHeaderBand() != nullptr; }
  void SetHasHeader(bool value);
  bool GetHasFooter() const { return GetFooterBand() != nullptr; }
  void SetHasFooter(bool value);
  TQRCustomBand* GetHeaderBand() const;
  TQRCustomBand* GetFooterBand() const;

 private:
  TQRSubDetail* owner_;
};

class TQRSubDetail : public TQRControllerBand {
  KIV_CLASS(TQRSubDetail, TQRControllerBand)
 public:
  static void Published(TPropBuilder<TQRSubDetail>& p);
  explicit TQRSubDetail(TComponent* owner);
  ~TQRSubDetail() override;

  TDataSet* GetDataSet() const { return GetController() ? GetController()->GetDataSet() : nullptr; }
  void SetDataSet(TDataSet* value) { GetController()->SetDataSet(value); }
  TQRCustomBand* GetHeaderBand() const { return GetController() ? GetController()->GetHeader() : nullptr; }
  void SetHeaderBand(TQRCustomBand* value);
  TQRCustomBand* GetFooterBand() const { return GetController() ? GetController()->GetFooter() : nullptr; }
  void SetFooterBand(TQRCustomBand* value);
  TQROnNeedDataEvent& OnNeedData() { return GetController()->OnNeedData; }
  TQRSubDetailGroupBands* GetBands() const { return bands_.get(); }
  void SetBands(TQRSubDetailGroupBands*) {}

 private:
  std::unique_ptr<TQRSubDetailGroupBands> bands_;
};
