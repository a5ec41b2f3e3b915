/*
 * Builds the three slip layouts from one shared routine and picks among them by movement kind and
 * setting. BuildSlip runs at construction: it fills the layout from its member table with the
 * business texts, sets the page and attaches the slip row. PrepareSlip runs later, through
 * BeforePrint, and reads the row, the balance and the print settings at that moment. Both work
 * through the account source, which the layout refers to but does not own.
 */
#include "app/members/account_slips.h"

#include <stdexcept>

#include "app/members/member_layouts.h"
#include "app/platform/app_services.h"
#include "app/platform/format.h"
#include "app/platform/text_bridge.h"
#include "app/shell/app_state.h"
#include "app/shell/ruvifunc.h"
#include "engine/access/dataset_base.h"
#include "engine/access/field.h"

namespace sdb::app {
namespace {

// An empty part still adds its blank: "A", "", "B" gives "A", two blanks, "B" and a closing blank.
QString Joined(std::initializer_list<QString> parts) {
  QString text;
  for (const QString& part : parts) text += part.trimmed() + QLatin1Char(' ');
  return text;
}

// A label appears only with its value, so a business without a fax gets no bare "Fax.". The blank
// between entries belongs to the later label, so a line without a telephone starts with one.
QString ContactLine(const TSlipBusiness& business) {
  QString line;
  if (!business.Tel.trimmed().isEmpty()) line += QStringLiteral("Tel. ") + business.Tel.trimmed();
  if (!business.Fax.trimmed().isEmpty()) line += QStringLiteral(" Fax. ") + business.Fax.trimmed();
  if (!business.Email.trimmed().isEmpty())
    line += QStringLiteral(" Email : ") + business.Email.trimmed();
  return line;
}

// A layout without the named element is passed over, which lets one routine fill all three slips.
void SetCaption(TReportLayout& layout, std::string_view name, const QString& text) {
  if (TReportElement* element = layout.Element(name)) element->Caption = text;
}

// What every slip does before it prints: margins, copies, the kind's texts, the row's values,
// the balance now and the logo when it prints.
void PrepareSlip(TReportLayout& layout, IAccountSlipSource& account, bool half_letter) {
  const TAppState& state = AppState();
  layout.Page.SetValue(TPageValue::kTopMargin, state.PrintTopOffset);
  layout.Page.SetValue(TPageValue::kLeftMargin, state.PrintLeftOffset);
  // Top and bottom share 22: a top offset of 5 leaves 17 at the bottom.
  layout.Page.SetValue(TPageValue::kBottomMargin, 22 - state.PrintTopOffset);
  layout.Copies = state.CopyCount;

  // Another kind keeps the captions the layout was built with.
  const QString kind = account.SlipKind();
  if (kind == QLatin1String("0") || kind == QLatin1String("1")) {
    const bool deposit = kind == QLatin1String("0");
    SetCaption(layout, "Title", deposit ? QStringLiteral("ใบฝากเงิน") : QStringLiteral("ใบถอนเงิน"));
    SetCaption(layout, "AmountCaption",
               deposit ? QStringLiteral("จำนวนเงินที่ฝาก") : QStringLiteral("จำนวนเงินที่ถอน"));
    SetCaption(layout, "Signer", deposit ? QStringLiteral("ผู้ฝากเงิน") : QStringLiteral("ผู้ถอนเงิน"));
  }

  TSDBDataSetBase& row = account.SlipRow();
  const QString slip_no = FromCp874(row.FieldByName("AUTO").AsString());
  const double tran_date = row.FieldByName("TRAN_DATE").AsDateTime();
  // Converted once, so the figures and the Thai words come from the same amount.
  const TCurrency amount = TCurrency::FromDouble(row.FieldByName("AMOUNT").AsFloat());
  const std::string cust_no = row.FieldByName("CUST_NO").AsString();
  if (half_letter)
    SetCaption(layout, "SlipNo", slip_no);
  else
    SetCaption(layout, "SlipNo", QStringLiteral("เลขที่ ") + slip_no);
  SetCaption(layout, "Date", DateToThaiText(tran_date));
  SetCaption(layout, "Time", QString::fromStdString(TimeToStr(tran_date)));
  SetCaption(layout, "AccountNo", FromCp874(account.SlipAccountNo()));
  SetCaption(layout, "AccountName", FromCp874(account.SlipAccountName()));
  SetCaption(layout, "Amount", QString::fromStdString(FormatCurrency("###,###,##0.00", amount)));
  SetCaption(layout, "AmountWords", QLatin1Char('<') + BahtText(amount) + QLatin1Char('>'));
  // The account number comes from the slip row, so the balance belongs to the account of the
  // printed movement.
  SetCaption(layout, "Balance",
             QString::fromStdString(
                 FormatSatang("##,###,##0.00", account.SlipAccountBalance(cust_no).ToSatang())));

  const bool logo = state.PrintLogo != QLatin1String("0");
  TReportElement* picture = layout.Element("Logo");
  if (picture != nullptr) {
    // Set both ways on each print, so a changed PrintLogo takes effect on a layout already built.
    picture->Enabled = logo;
    if (logo) {
      const QString path = AppServices().DataFolder.File(QStringLiteral("logo.bmp"));
      picture->Picture = AppServices().Images->Load(path);
      if (picture->Picture.isNull())
        throw std::runtime_error("Cannot open file \"" + path.toStdString() + "\".");
    }
  }
  if (half_letter) {
    // Without a logo the three business lines move left, from 16.7 to 2.9. The rolls keep their
    // table positions.
    const double left = logo ? 16.7 : 2.9;
    for (const char* name : {"CompanyName", "CompanyAddress", "ContactLine"})
      if (TReportElement* element = layout.Element(name)) element->Left = left;
  }
}

// Top, bottom and left are starting values, replaced by PrepareSlip before printing; the right
// margin set here is the one that stays.
void SetUpPage(TReportLayout& layout, double right_margin, double left_margin) {
  layout.Page.SetPaper("HalfLetter");
  layout.Page.Landscape = false;
  layout.Page.SetValue(TPageValue::kTopMargin, 5.08);
  layout.Page.SetValue(TPageValue::kBottomMargin, 5.08);
  layout.Page.SetValue(TPageValue::kLeftMargin, left_margin);
  layout.Page.SetValue(TPageValue::kRightMargin, right_margin);
}

// The slip `name` from its table on its page, over the slip row, prepared before it prints.
void BuildSlip(TReportLayout& layout, IAccountSlipSource& account, std::string_view name,
               double right_margin, double left_margin, bool half_letter) {
  // The business texts are fixed at construction; a later settings change reaches only a layout
  // built afterwards.
  const TSlipBusiness business = account.SlipBusiness();
  const QString tax_no =
      business.TaxId.isEmpty() ? QString() : QStringLiteral("เลขประจำตัวผู้เสียภาษี  ") + business.TaxId;
  // REQUIRES: `name` is a table FindMemberTable knows, because its result is dereferenced at once.
  BuildReportTable(
      layout, *FindMemberTable(name),
      {{"company", business.Name},
       {"company_address", Joined({business.Add1, business.Add2, business.Add4, business.Zip})},
       {"contact_line", ContactLine(business)},
       {"tax_no", tax_no}});
  SetUpPage(layout, right_margin, left_margin);
  layout.DataSet = &account.SlipRow();
  // The lambda holds `account` by reference and the dataset is its row, so the account source must
  // outlive the layout.
  layout.BeforePrint = [&account, half_letter](TReportLayout& self, bool&) {
    PrepareSlip(self, account, half_letter);
  };
}

}  // namespace

TSlipBusiness IAccountSlipSource::SlipBusiness() const {
  const TAppState& state = AppState();
  // Filled by position: the order must follow the member order of TSlipBusiness, or the texts
  // change places unnoticed, all being QString.
  return {state.CompanyName, state.CompanyTaxId, state.CompanyAdd1,
          state.CompanyAdd2, state.CompanyAdd4,  state.CompanyZip,
          state.CompanyTel,  state.CompanyFax,   state.CompanyEmail};
}

// The two settings number the rolls differently: "1" is the 2.5-inch roll for a deposit but the
// 3-inch one for a withdrawal. An empty result means no slip, so callers must test it before
// MakeSlipLayout.
std::optional<TSlipLayout> ChooseSlipLayout(const QString& kind, const QString& deposit_layout,
                                            const QString& withdrawal_layout) {
  if (kind == QLatin1String("0")) {
    if (deposit_layout == QLatin1String("0")) return TSlipLayout::kBill55;
    if (deposit_layout == QLatin1String("1") || deposit_layout == QLatin1String("2"))
      return TSlipLayout::kBill25;
  } else if (kind == QLatin1String("1")) {
    if (withdrawal_layout == QLatin1String("0")) return TSlipLayout::kBill55;
    if (withdrawal_layout == QLatin1String("1")) return TSlipLayout::kBill3;
    if (withdrawal_layout == QLatin1String("2")) return TSlipLayout::kBill25;
  }
  return std::nullopt;
}

TPrn_Bill55::TPrn_Bill55(IAccountSlipSource& account) {
  BuildSlip(*this, account, "TPrn_Bill55", 5.08, 5.08, true);
}

// BuildSlip takes the right margin before the left: here 0 right and 0.508 left.
tPrn_Bill3::tPrn_Bill3(IAccountSlipSource& account) {
  BuildSlip(*this, account, "tPrn_Bill3", 0, 0.508, false);
}

tPrn_Bill25::tPrn_Bill25(IAccountSlipSource& account) {
  BuildSlip(*this, account, "tPrn_Bill25", 0, 0.508, false);
}

// The caller owns the layout. The final null is reached only by a value outside the enum.
std::unique_ptr<TReportLayout> MakeSlipLayout(TSlipLayout layout, IAccountSlipSource& account) {
  switch (layout) {
    case TSlipLayout::kBill55:
      return std::make_unique<TPrn_Bill55>(account);
    case TSlipLayout::kBill3:
      return std::make_unique<tPrn_Bill3>(account);
    case TSlipLayout::kBill25:
      return std::make_unique<tPrn_Bill25>(account);
  }
  return nullptr;
}

}  // namespace sdb::app
