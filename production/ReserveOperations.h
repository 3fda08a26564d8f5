// The road of a request line into production: its needs of blanks and paint against free stock, the
// supply requests for what is short, the issue of blanks and paint into production with their reserve,
// and the warehouse's release of the issued line with its planned operations. Each operation runs in
// one transaction, reads the line afresh under its row lock and checks again what the screen showed,
// so a failure half-way leaves the database as it was and two clients never do the same work twice.
#pragma once

#include <vector>

#include "app/WriteRunner.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

// An operation refused for a reason the user can act on; its message is for the user, in Russian.
KIV_DECLARE_EXCEPTION(EReserveRefusal, EWriteRefusal);

// Free quantity (count - reserve) of the blanks of a product's technological processes over all
// warehouses, each stock row counted once; the product is the SQL expression product.
String FreeBlanksSql(const String& product);
// Free quantity of a paint over all warehouses, each stock row counted once.
String FreePaintSql(const String& paint);

// A request line's figures as the reservation compares them, read afresh.
struct TLineNeeds {
  Integer Id = 0, Product = 0, Doc = 0, Paint = 0, Blank = 0, BlankType = 0;
  bool Accepted = false;
  double Remaining = 0;  // cnt - done
  double BlankPerPiece = 0, PaintPerPiece = 0;
  double BlankNeed = 0, PaintNeed = 0;  // for the whole ordered quantity
  double FreeBlanks = 0, FreePaint = 0;
  // Shortages rounded to four places as the server computes them; 0 or less when nothing is short.
  double BlankShortage = 0, PaintShortage = 0;
};
// Raises EReserveRefusal when the line is gone.
TLineNeeds ReadLineNeeds(TADOConnection* db, Integer lineId);

enum class TSupplyKind { Blanks, Paint };

// What a supply request did: Message is shown as an information box (empty when nothing was short);
// Result is the reservation's answer (0 after a paint request, 1 otherwise).
struct TSupplyOutcome {
  bool Made = false;
  int Result = 1;
  String Message;
  bool BlankRequest = false;  // a request to production for the blanks was made
};
// A supply request refused, nothing written: the line has its request already, or its blank no
// process. Result is the reservation's answer after it (0 after "уже создана", 1 otherwise).
class ESupplyRefusal : public EReserveRefusal {
 public:
  ESupplyRefusal(const String& message, int result) : EReserveRefusal(message), result_(result) {}
  int Result() const { return result_; }

 private:
  int result_;
};

// Which purchase request takes a request line's shortage.
enum class TPurchaseRequest {
  Joined,  // the open request made for short stock that holds the item, else a new one the server makes
  Own,     // a new request of the line's own, naming its request and the line
};
// The shortage of item of request line Line (of request Doc, its employee and production date).
struct TShortage {
  Integer Line = 0, Doc = 0;
  Variant Person, MakeDate;
  Integer Item = 0;
  Variant Quantity;
  TPurchaseRequest Request = TPurchaseRequest::Joined;
  Integer Joined = 0;  // the open request the write locked to join (OpenRequestHolding); 0: a new one
};
// The open request made for short stock that holds item (only it when only is not 0), read without a
// lock: a write locks it among its parents and BuyShortage asks again under the lock.
Variant OpenRequestHolding(TADOConnection* db, Integer item, Integer only);
// Inside a write that holds the request line's lock: buys the shortage on the request Request names (a
// joined request only when the write holds it locked, else a new one).
// Answers false and writes nothing when something is bought or asked for the line already.
bool BuyShortage(TADOConnection* db, const TShortage& shortage);

// A request to production for the blanks a request line is short of.
struct TBlankRequest {
  Integer Line = 0;
  Integer Blank = 0;    // the line's blank, its product's process material
  Variant Quantity;     // the blanks short
  bool Priced = false;  // at the line's price, else at nothing
};
enum class TBlankRequestMade { Made, Already, NoProcess };
// Inside a write that holds the request line's lock: makes the blank production request through the
// server (a document of the line's customer, employee and dates naming the line and its request, and its
// line of the blank made from the blank's own process material at the blank's cost price, marked as a
// blank production line). Writes nothing when the line has one already or the blank has no process.
TBlankRequestMade MakeBlankRequest(TADOConnection* db, const TBlankRequest& request);
// What the user is told of it.
String BlankRequestText(TBlankRequestMade made);

// How a screen asks for supply. The reservation buys on the open purchase request that holds the item
// (else a new one), asks for the blanks at the line's price and puts the line at the warehouse stage;
// the production list buys on a request of the line's own, asks for the blanks at no price and leaves
// the line at its stage.
struct TSupplyWay {
  TPurchaseRequest Purchase = TPurchaseRequest::Joined;
  bool BlanksPriced = true;
  bool MovesLine = true;
};
// The supply request of one kind for the line's shortage, the way the screen asks: a blank production
// request for a blank made in house, else a purchase (BuyShortage). A line gets one blank production
// request and one purchase; a second attempt is refused (ESupplyRefusal) and writes nothing, and so is
// the blanks of a product without a process. seen is the line as the user saw it (SupplyLineSeen): one
// reserved or given another product or paint meanwhile is refused, and nothing is written. Nothing short
// of the kind (an unpainted line's paint) makes nothing.
TSupplyOutcome CreateSupplyRequest(TADOConnection* db, TADOCommand* command, const TSeenRow& seen,
                                   TSupplyKind kind, const TSupplyWay& way = {});
// What a supply request compares of the current line of list (request lines): product, paint, taken.
TSeenRow SupplyLineSeen(TDataSet* list);

// The ordinary issue of quantity products of a line: blanks from warehouse blankStock and, for a
// painted line, paint from paintStock, through the database's reservation (mnf_app.reserve_line). The whole
// remaining quantity reserves the line itself, a smaller one splits a new line off. Refused in Russian,
// nothing written: a line already in work, one whose remaining quantity is no longer seenLeft (null: not
// compared), a quantity of 0 or less or more than it needs, a chosen warehouse whose rows together hold too
// little free stock and a product without a technological process. Answers the reserved line.
Integer IssueToProduction(TADOConnection* db, TADOCommand* command, Integer lineId, const Variant& quantity,
                          Integer blankStock, Integer paintStock, const Variant& seenLeft = Variant());

// Why the release leaves an issue line alone: it is taken already, or its item is of nomenclature kind 7.
extern const Char* const kIssueLineTaken;
extern const Char* const kIssueLineOfKind7;

// The warehouse's release of the request line of an issue line into production, the database's
// (mnf_app.release_issue_line): its planned operations from the product's technological processes, every
// issue line of it taken, the line in production with its materials cost. Refused in Russian, nothing
// written: an issue line already taken (said as another user's when shownOpen, the list having shown it not
// yet taken), changed or gone, of nomenclature kind 7, no warehouse of the issue line or of its paint line, a
// line not reserved whole, no operations. seen is the issue line as its list showed it (ReleasedLineSeen),
// seenQuantity its quantity there (null: not compared).
TWrite ReleaseIssueWrite(TADOConnection* db, TADOCommand* command, const TSeenRow& seen, bool shownOpen,
                         const Variant& seenQuantity = Variant());
// What the release compares of the current line of list (issue lines, the item in ii_id).
TSeenRow ReleasedLineSeen(TDataSet* list);
