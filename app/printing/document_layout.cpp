/*
 * Builds a printable document from the database at the moment its pages are generated, not when
 * the layout object is made. The constructor only creates the connection and the queries and hooks
 * the before-print handler; each generation then sets the connection up, takes the hand-over,
 * opens the queries, loads the logo, sets the page, takes the totals and fills the elements. The
 * order matters, because later steps read the rows that earlier ones leave open: the party is
 * found through the header, and the settings row decides logo, margins, form paper and dates.
 * Texts are code page 874 on the database side and QString on the element side.
 */
#include "app/printing/document_layout.h"

#include <algorithm>
#include <stdexcept>

#include "app/documents/core/account_balance.h"
#include "app/platform/app_services.h"
#include "app/platform/message_box_service.h"
#include "app/platform/money.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_database.h"
#include "app/shell/app_state.h"
#include "app/shell/ruvifunc.h"
#include "engine/access/field.h"

namespace sdb::app {
namespace {

constexpr const char* kAmountMask = "##,###,##0.00";

// Blank-separated parts, each only when it is not empty after trimming, each with its prefix.
QString Parts(std::initializer_list<std::pair<const char*, const QString*>> parts) {
  QString line;
  for (const auto& [prefix, text] : parts) {
    const QString trimmed = text->trimmed();
    // The prefix is not trimmed, so its leading blank is what separates the parts. An empty
    // telephone with fax "02" gives " Fax. 02", blank included.
    if (!trimmed.isEmpty()) line += QString::fromUtf8(prefix) + trimmed;
  }
  return line;
}

// The query belongs to `owner`; callers keep only a pointer and must not delete it.
TSDBQuery& ReadOnlyQuery(TSDBComponentOwner& owner, const std::string& name,
                         const std::string& alias) {
  TSDBQuery& query = owner.Create<TSDBQuery>();
  query.SetName(name);
  query.SetDatabaseName(alias);
  query.RequestLive = false;  // read-only
  return query;
}

// Close, clear, set the text, prepare, set the one parameter (if any), open.
void Run(TSDBQuery& query, const std::string& sql, const char* param = nullptr,
         const std::string& value = {}) {
  // Closing first lets the same query be run again at the next generation. The value is bound
  // after the prepare and before the open, so it never becomes part of the SQL text and needs no
  // quoting.
  query.Close();
  query.SQL().Clear();
  query.SQL().Add(sql);
  query.Prepare();
  if (param != nullptr) query.ParamByName(param).SetAsString(value);
  query.Open();
}

}  // namespace

QString CompanyAddressLine(const QString& add1, const QString& add2, const QString& add4,
                           const QString& zip) {
  // Every part is followed by one blank, empty or not.
  return add1.trimmed() + " " + add2.trimmed() + " " + add4.trimmed() + " " + zip.trimmed() + " ";
}

QString CompanyContactLine(const QString& tel, const QString& fax, const QString& email) {
  return Parts({{" Tel. ", &tel}, {" Fax. ", &fax}, {" Email : ", &email}});
}

QString CompanyTaxLine(const QString& tax_id) {
  return tax_id.isEmpty() ? QString() : QStringLiteral("เลขประจำตัวผู้เสียภาษี  ") + tax_id;
}

QString PartyAddressLine1(const QString& add1, const QString& add2) {
  // The first part has no prefix and the second brings its own blank, so a lone `add1` ends
  // without a trailing blank.
  return add1.trimmed() + Parts({{" ", &add2}});
}

QString PartyAddressLine2(const QString& add4, const QString& zip, const QString& tel,
                          const QString& fax) {
  return Parts({{" ", &add4}, {" ", &zip}, {" Tel. ", &tel}, {" Fax. ", &fax}});
}

QString SellerBranch(const QString& of_no) {
  const QString branch = of_no.trimmed();
  // Starting from true makes an empty number count as the head office, just as "00000" does; a
  // single other character, as in "00001", turns it into a branch.
  bool zero = true;
  for (QChar c : branch) zero = zero && c == '0';
  if (zero) return QStringLiteral("สำนักงานใหญ่");
  return QStringLiteral("สาขาที่ ") + ZeroPad(branch, 5);
}

QString DashedDocNumber(const QString& number) {
  // Cuts at 4, 1 and 6 characters. Both dashes are put in whatever the length, so "AB12" prints as
  // "AB12--", and characters after the eleventh are dropped.
  return number.left(4) + "-" + number.mid(4, 1) + "-" + number.mid(5, 6);
}

TDocumentLayout::TDocumentLayout(std::string_view alias) {
  // The printed title, set by kind and mode at each before-print, names the document.
  TitleElement = "QRLabel1";
  const TAppState& state = AppState();
  Database1 = &MakeWindowDatabase(
      *this, alias,
      {state.DatabaseFilePath.toStdString(), state.DbMaxConnections, state.DbMultiUser},
      "Database1");
  // The name is taken from the connection rather than from `alias`, because it carries the suffix
  // of this instance and the queries must reach this very connection.
  const std::string& db = Database1->DatabaseName();
  Query1 = &ReadOnlyQuery(*this, "Query1", db);
  Query2 = &ReadOnlyQuery(*this, "Query2", db);
  Query3 = &ReadOnlyQuery(*this, "Query3", db);
  queryOf = &ReadOnlyQuery(*this, "queryOf", db);
  Query_Temp = &ReadOnlyQuery(*this, "Query_Temp", db);
  Query_Balance = &ReadOnlyQuery(*this, "Query_Balance", db);
  FirstPageHeader = true;
  LastPageFooter = true;
  DataSet = Query2;
  // The handler runs after construction, so the virtual hooks it reaches (HandOver, ApplyTitles,
  // AfterFill) are those of the derived layout. It captures `this`, so the layout must stay at its
  // address.
  BeforePrint = [this](TReportLayout&, bool& print) { PrnDOBeforePrint(print); };
  AfterPreview = [this](TReportLayout&) { CloseQueries(); };
  AfterPrint = [this](TReportLayout&) { CloseQueries(); };
}

TDocumentLayout::~TDocumentLayout() {
  // DataSet points at a query that FreeComponents is about to free; the TReportLayout base is
  // destroyed later and must not be left with that pointer.
  DataSet = nullptr;
  FreeComponents();
}

QString TDocumentLayout::Text(TSDBQuery& query, const char* field) {
  // Bof and Eof together mean an empty result. Eof alone does not, so a query that has run past
  // its last row is still read.
  if (!query.Active() || (query.Bof() && query.Eof())) return {};
  const TSDBField* f = query.FindField(field);
  if (f == nullptr || f->IsNull()) return {};
  return FromCp874(f->AsString());
}

double TDocumentLayout::Float(TSDBQuery& query, const char* field) {
  if (!query.Active() || (query.Bof() && query.Eof())) return 0;
  // A missing column, a NULL and an empty result all read as 0, so callers cannot tell them from a
  // stored zero.
  const TSDBField* f = query.FindField(field);
  return f == nullptr || f->IsNull() ? 0 : f->AsFloat();
}

void TDocumentLayout::SetCaption(const std::string& name, const QString& text) {
  if (TReportElement* e = Element(name)) e->Caption = text;
}

void TDocumentLayout::Show(const std::string& name, bool shown) {
  if (TReportElement* e = Element(name)) e->Enabled = shown;
}

void TDocumentLayout::Connect() {
  const TAppState& state = AppState();
  // The file name and limits are assigned again because the shared state may have changed since
  // construction, and on a closed connection. Nothing is opened here; that is left to the first
  // query that runs.
  if (Database1->Connected()) Database1->Close();
  Database1->SetDatabaseFileName(state.DatabaseFilePath.toStdString());
  Database1->MaxConnections = state.DbMaxConnections;
  Database1->MultiUser = state.DbMultiUser;
}

void TDocumentLayout::OpenQueries(const QString& number) {
  const std::string no = ToCp874(number);
  Run(*Query1, "select * from " + HeaderTable + " where Inv_No = :mInv_No ", "mInv_No", no);
  Run(*Query2, "select * from " + LinesTable + " where Inv_No =:mInv_No order by auto ", "mInv_No",
      no);
  // Needs Query1 open on the header. When no header was found, the number is empty and the query
  // still runs with it.
  Run(*Query3, "select * from " + PartyTable + " where Cust_No =:mCust_No ", "mCust_No",
      ToCp874(Text(*Query1, "CUST_NO")));
  Run(*queryOf, "select * from tovansys ");
}

void TDocumentLayout::SetUpPage() {
  // Both margins are in millimetres. The bottom margin follows from the top one: a top of 10
  // leaves 2.5 on a full page and 12 on a half page, while a top of 15 leaves 0 on a full page.
  const double top = Float(*queryOf, "PRN_TOP");
  const double left = Float(*queryOf, "PRN_LEFT");
  // Only the sheet size set here lasts; the two 0.2 inch margins are replaced by the settings'
  // margins below.
  if (HalfPage) {
    Page.SetValue(static_cast<int>(TPageValue::kTopMargin), 0.2, TReportUnits::kInches);
    Page.SetValue(static_cast<int>(TPageValue::kLeftMargin), 0.2, TReportUnits::kInches);
    Page.SetValue(static_cast<int>(TPageValue::kLength), 5.5, TReportUnits::kInches);
    Page.SetValue(static_cast<int>(TPageValue::kWidth), 8.5, TReportUnits::kInches);
  }
  // The calls below name no unit, so this has to come before them.
  Page.Units = TReportUnits::kMillimetres;
  Page.SetValue(TPageValue::kTopMargin, top);
  Page.SetValue(TPageValue::kLeftMargin, left);
  // A top margin beyond the sheet's allowance would leave a negative bottom margin.
  Page.SetValue(TPageValue::kBottomMargin, std::max(0.0, (HalfPage ? 22.0 : 12.5) - top));
  if (UseNoCopy) Copies = AppState().NoCopy;
}

bool TDocumentLayout::LoadLogo(bool shown) {
  TReportElement* logo = Element(Names.Logo);
  if (logo != nullptr) {
    logo->Enabled = shown;
    // Drops the picture of an earlier generation, so a logo since switched off does not linger.
    logo->Picture = QImage();
  }
  // The file is read only when the logo prints: a print without logo needs no file.
  if (!shown) return true;
  // No separator is added, so AppDataPath must already end with one.
  const QString path = AppState().AppDataPath + "logo.bmp";
  QImage picture = AppServices().Images->Load(path);
  if (picture.isNull()) {
    ShowDefaultError(
        std::runtime_error(QStringLiteral("Cannot open file \"%1\". No such file or not a picture")
                               .arg(path)
                               .toStdString()));
    return false;
  }
  if (logo != nullptr) logo->Picture = std::move(picture);
  return true;
}

TDocumentTotals TDocumentLayout::StoredTotals() {
  // The header holds what the document window computed and stored at its last save, under the
  // VAT pricing the document was issued with: printed as stored, every print of a document
  // shows the figures its first print showed, whatever the settings say now.
  TDocumentTotals totals;
  totals.Total = SatangFromDouble(Float(*Query1, "TOTAL"));
  totals.Tax = SatangFromDouble(Float(*Query1, "TAX"));
  // A VAT document takes no bill discount: its grand total is the total and the tax.
  const bool vat = TotalsKind() == 2 || TotalsKind() == 4;
  // For kinds 2 and 4 a stored DISCOUNT is ignored. For the others, a total of 100000 satang less
  // 5000 gives 95000 after discount.
  totals.BillDiscount = vat ? 0 : SatangFromDouble(Float(*Query1, "DISCOUNT"));
  totals.AfterDiscount = totals.Total - totals.BillDiscount;
  // Read from the header, not worked out from the figures above.
  totals.GrandTotal = SatangFromDouble(Float(*Query1, "SUM_TOTAL"));
  return totals;
}

// Uses a query of its own, so the header stays open on its row in Query1 while the reference is
// looked up. `number` must already be in code page 874.
std::string TDocumentLayout::AccountRowNo(const std::string& number) {
  Query_Temp->Close();
  Query_Temp->SQL().Clear();
  Query_Temp->SQL().Add(" select auto from bank ");
  Query_Temp->SQL().Add(" where inv_no = :mInv_No");
  Query_Temp->Prepare();
  Query_Temp->ParamByName("mInv_No").SetAsString(number);
  Query_Temp->Open();
  if (Query_Temp->Eof()) return {};
  return Query_Temp->Fields(0).AsString();
}

int64_t TDocumentLayout::AccountBalance(const std::string& cust_no) {
  // The one balance routine of the account window, the sales window and the layouts.
  return app::AccountBalance(*Database1, cust_no).ToSatang();
}

void TDocumentLayout::FillCompanyAndParty() {
  TSDBQuery& s = *queryOf;
  SetCaption(Names.CompanyName, Text(s, "OF_NAME"));
  SetCaption(Names.CompanyAddress, CompanyAddressLine(Text(s, "OF_ADD1"), Text(s, "OF_ADD2"),
                                                      Text(s, "OF_ADD4"), Text(s, "OF_ZIP")));
  SetCaption(Names.CompanyContact,
             CompanyContactLine(Text(s, "OF_TEL"), Text(s, "OF_FAX"), Text(s, "OF_EMAIL")));
  SetCaption(Names.CompanyTaxLine, CompanyTaxLine(Text(s, "OF_TAXID")));
  Show(Names.CompanyTaxLine, true);

  TSDBQuery& p = *Query3;
  SetCaption(Names.PartyAddress1, PartyAddressLine1(Text(p, "CUST_ADD1"), Text(p, "CUST_ADD2")));
  SetCaption(Names.PartyAddress2, PartyAddressLine2(Text(p, "CUST_ADD4"), Text(p, "CUST_ZIP"),
                                                    Text(p, "CUST_TEL"), Text(p, "CUST_FAX")));

  // Only "0" switches the logo off; an empty setting counts as on. PrnDOBeforePrint makes the same
  // test for LoadLogo, and the two must agree, or the company lines would be placed for a logo
  // that is not there.
  const bool logo = Text(s, "LINE4") != "0";
  for (const std::string& name : LogoMoves) {
    if (TReportElement* e = Element(name)) e->Left = logo ? LogoOffsetMm : NoLogoOffsetMm;
  }

  // A full tax invoice names the seller's branch and the buyer's tax number; the document set
  // of a VAT sale fills a tax-invoice form and names the buyer's too.
  const QString card = Text(*Query1, "CUST_CARD").trimmed();
  const bool buyer = BuyerTaxId() && !card.isEmpty();
  SetCaption(Names.BuyerTaxLine, buyer ? QStringLiteral("เลขประจำตัวผู้เสียภาษี ") + card : QString());
  Show(Names.BuyerTaxLine, buyer);
  const QString tax_id = Text(s, "OF_TAXID");
  // Replaces the plain tax line set above, so it must come after it. Without a tax number the line
  // stays empty and no branch is printed.
  if (TaxInvoice() && !tax_id.isEmpty()) {
    SetCaption(Names.CompanyTaxLine,
               CompanyTaxLine(tax_id) + "  " + SellerBranch(Text(s, "OF_NO")));
  }
}

void TDocumentLayout::FillAmounts() {
  const auto money = [](int64_t satang) {
    return QString::fromStdString(FormatSatang(kAmountMask, satang));
  };
  // VAT and bill discount exclude each other: the one that does not apply gets an empty caption
  // rather than a zero amount.
  const bool vat = TotalsKind() == 2 || TotalsKind() == 4;
  SetCaption(Names.Total, money(totals_.Total));
  SetCaption(Names.Vat, vat ? money(totals_.Tax) : QString());
  SetCaption(Names.BillDiscount, vat ? QString() : money(totals_.BillDiscount));
  SetCaption(Names.AfterDiscount, money(totals_.AfterDiscount));
  SetCaption(Names.GrandTotal, money(totals_.GrandTotal));
  SetCaption(Names.Words, "<" + BahtText(TCurrency::FromSatang(totals_.GrandTotal)) + ">");

  if (!MemberBalance) return;
  const QString cust_no = Text(*Query1, "CUST_NO");
  const bool member = cust_no != "0";
  // For customer "0" neither lookup is made. The captions may then still hold an earlier run's
  // text, which is why the elements are hidden below.
  if (member) {
    SetCaption(Names.Balance, money(AccountBalance(ToCp874(cust_no))));
    SetCaption(Names.Reference, QStringLiteral("อ้างถึงเลขใบถอน  ") +
                                    FromCp874(AccountRowNo(ToCp874(Text(*Query1, "INV_NO")))));
  }
  for (const std::string* name : {&Names.Balance, &Names.Reference, &Names.BalanceCaption})
    Show(*name, member);
}

TLayoutHandOver TDocumentLayout::HandOver() const {
  const TAppState& state = AppState();
  return {state.PrintDocNo, state.PrintDocKind, state.PrintKind};
}

void TDocumentLayout::PrnDOBeforePrint(bool& print) {
  Connect();
  const TLayoutHandOver hand_over = HandOver();
  // Both kinds must be set before the totals, titles and captions, since TotalsKind, TaxInvoice
  // and BuyerTaxId decide by them.
  doc_kind_ = hand_over.DocKind;
  print_kind_ = hand_over.PrintKind;
  const QString number = hand_over.DocNo;
  OpenQueries(number);
  // Needs the settings row, so it follows OpenQueries. On failure, `print` tells the report to
  // produce no pages, and nothing further is filled.
  if (!LoadLogo(Text(*queryOf, "LINE4") != "0")) {
    print = false;
    return;
  }
  SetUpPage();
  totals_ = StoredTotals();
  SetCaption(Names.DocNumber, DashedDocNumber(number));

  ApplyTitles();
  const bool form_paper = Text(*queryOf, "LINE1") != "0";
  for (const std::string& name : FormElements) Show(name, form_paper);
  // Must follow the form-paper loop: a document set hides the form elements even when LINE1 asks
  // for them.
  if (print_kind_ == 0) {
    for (const std::string& name : FormElements) Show(name, false);
    for (const std::string& name : TitleElements) Show(name, false);
  }

  FillCompanyAndParty();
  FillAmounts();

  // A tax invoice without its date is void: HIDE_DATE hides only its due date.
  const bool dates = Text(*queryOf, "HIDE_DATE") != "0";
  SetCaption(Names.DocDate, Text(*Query1, "INV_DATE"));
  SetCaption(Names.DueDate, Text(*Query1, "DUE_DATE"));
  // With HIDE_DATE "0", kind 2 and print kind 1, the document date shows and the due date does
  // not.
  Show(Names.DocDate, dates || TaxInvoice());
  Show(Names.DueDate, dates);
  // Runs after all captions and visibility are set, so what a derived layout changes here stands.
  AfterFill();
  DataSet = Query2;
}

void TDocumentLayout::CloseQueries() {
  for (TSDBQuery* query : {Query1, Query2, Query3, queryOf}) query->Close();
}

std::optional<TReportResult> OpenDocumentLayout(
    const QString& view1, const std::function<std::unique_ptr<TDocumentLayout>()>& make) {
  if (view1 != "0" && view1 != "1") return std::nullopt;
  // Made outside the try: an exception from `make` goes on to the caller, while errors during
  // preview or printing are shown here.
  std::unique_ptr<TDocumentLayout> layout = make();
  try {
    IReportSink& sink = InstalledReportSink();
    // The layout is freed on return, so the sink must be finished with it by then.
    return view1 == "0" ? sink.Preview(*layout) : sink.Print(*layout);
  } catch (const std::exception& e) {
    ShowDefaultError(e);
    return TReportResult::kNotPrinted;
  }
}

}  // namespace sdb::app
