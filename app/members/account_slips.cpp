#include "app/members/account_slips.h"

#include <stdexcept>

#include "app/platform/app_services.h"
#include "app/platform/format.h"
#include "app/platform/text_bridge.h"
#include "app/shell/app_state.h"
#include "app/shell/ruvifunc.h"
#include "engine/access/dataset_base.h"
#include "engine/access/field.h"

namespace sdb::app {
namespace {

const QString kEucrosia = QStringLiteral("EucrosiaUPC");
const QString kCordia = QStringLiteral("CordiaUPC");
constexpr double kTextHeight = 6.0;

// The positions in which the two rolls differ (millimetres from the band's top-left corner).
struct TRollGeometry {
  double LogoSize, LogoLeft, LogoTop;
  double NoLeft, NoTop, NoWidth;
  double DateTop, DateCaptionLeft, TimeCaptionLeft, DateLeft, TimeLeft;
  double CompanyLeft, CompanyTop, CompanyWidth;
  double AccountCaptionTop, AccountTop, NameCaptionTop, NameTop;
  double AmountCaptionLeft, AmountCaptionTop, AmountLeft, AmountTop, AmountWidth;
  double WordsLeft, WordsTop, WordsWidth;
  double BalanceCaptionLeft, BalanceCaptionTop, BalanceLeft, BalanceTop, BalanceWidth;
  double SignerLeft, SignerTop, SignerLineLeft, SignerLineTop;
  double ClerkLeft, ClerkTop, ClerkLineLeft, ClerkLineTop, SignatureLength;
  double RuleLength, RuleTops[3];
};

constexpr TRollGeometry kBill3 = {15.1, 0.8,   8.5,  18.0,  16.7,  37.0, 26.7,
                                  1.1,  34.7,  7.9,  41.5,  0.8,   35.2, 54.0,
                                  44.5, 49.7,  56.4, 61.6,  2.9,   73.0, 25.7,
                                  72.0, 26.2,  1.3,  80.2,  52.7,  3.7,  92.3,
                                  26.5, 92.3,  23.3, 4.8,   103.2, 20.4, 104.5,
                                  4.5,  116.4, 20.4, 117.5, 31.2,  54.2, {42.1, 67.2, 89.7}};
constexpr TRollGeometry kBill25 = {13.2, 0.8,   6.9,  15.3,  15.1,  32.3, 22.2,
                                   1.1,  27.0,  7.9,  33.9,  0.8,   31.0, 46.6,
                                   41.0, 46.3,  52.9, 58.2,  1.1,   69.6, 24.6,
                                   68.8, 23.0,  1.3,  76.7,  46.6,  1.1,  88.4,
                                   23.8, 88.4,  23.3, 16.9,  104.5, 7.7,  99.5,
                                   16.7, 119.1, 7.4,  115.4, 34.1,  47.4, {38.6, 63.5, 86.3}};

TReportElement& Text(TReportBand& band, std::string name, double left, double top, double width,
                     const QString& caption, double size, bool bold = false,
                     TTextAlign align = TTextAlign::kLeft, const QString& family = kEucrosia) {
  TReportElement element;
  element.Name = std::move(name);
  element.Kind = TElementKind::kLabel;
  element.Left = left;
  element.Top = top;
  element.Width = width;
  element.Height = kTextHeight;
  element.Caption = caption;
  element.Font.Family = family;
  element.Font.Size = size;
  element.Font.Bold = bold;
  element.Alignment = align;
  return band.Add(std::move(element));
}

void Line(TReportBand& band, std::string name, double left, double top, double length) {
  TReportElement element;
  element.Name = std::move(name);
  element.Kind = TElementKind::kShape;
  element.Shape = TShapeKind::kHorLine;
  element.Left = left;
  element.Top = top;
  element.Width = length;
  element.Height = 0.5;
  band.Add(std::move(element));
}

void Logo(TReportBand& band, double left, double top, double size) {
  TReportElement element;
  element.Name = "Logo";
  element.Kind = TElementKind::kImage;
  element.Left = left;
  element.Top = top;
  element.Width = size;
  element.Height = size;
  band.Add(std::move(element));
}

QString Joined(std::initializer_list<QString> parts) {
  QString text;
  for (const QString& part : parts) text += part.trimmed() + QLatin1Char(' ');
  return text;
}

QString ContactLine(const TSlipBusiness& business) {
  QString line;
  if (!business.Tel.trimmed().isEmpty()) line += QStringLiteral("Tel. ") + business.Tel.trimmed();
  if (!business.Fax.trimmed().isEmpty()) line += QStringLiteral(" Fax. ") + business.Fax.trimmed();
  if (!business.Email.trimmed().isEmpty())
    line += QStringLiteral(" Email : ") + business.Email.trimmed();
  return line;
}

void SetCaption(TReportLayout& layout, std::string_view name, const QString& text) {
  if (TReportElement* element = layout.Element(name)) element->Caption = text;
}

// What every slip does before it prints: margins, copies, the kind's texts, the row's values,
// the balance now and the logo when it prints.
void PrepareSlip(TReportLayout& layout, IAccountSlipSource& account, bool half_letter) {
  const TAppState& state = AppState();
  layout.Page.SetValue(TPageValue::kTopMargin, state.PrintTopOffset);
  layout.Page.SetValue(TPageValue::kLeftMargin, state.PrintLeftOffset);
  layout.Page.SetValue(TPageValue::kBottomMargin, 22 - state.PrintTopOffset);
  layout.Copies = state.CopyCount;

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
  SetCaption(layout, "Balance",
             QString::fromStdString(
                 FormatSatang("##,###,##0.00", account.SlipAccountBalance(cust_no).ToSatang())));

  const bool logo = state.PrintLogo != QLatin1String("0");
  TReportElement* picture = layout.Element("Logo");
  if (picture != nullptr) {
    picture->Enabled = logo;
    if (logo) {
      const QString path = AppServices().DataFolder.File(QStringLiteral("logo.bmp"));
      picture->Picture = AppServices().Images->Load(path);
      if (picture->Picture.isNull())
        throw std::runtime_error("Cannot open file \"" + path.toStdString() + "\".");
    }
  }
  if (half_letter) {
    const double left = logo ? 16.7 : 2.9;
    for (const char* name : {"CompanyName", "CompanyAddress", "ContactLine"})
      if (TReportElement* element = layout.Element(name)) element->Left = left;
  }
}

void SetUpPage(TReportLayout& layout, double right_margin, double left_margin) {
  layout.Page.SetPaper("HalfLetter");
  layout.Page.Landscape = false;
  layout.Page.SetValue(TPageValue::kTopMargin, 5.08);
  layout.Page.SetValue(TPageValue::kBottomMargin, 5.08);
  layout.Page.SetValue(TPageValue::kLeftMargin, left_margin);
  layout.Page.SetValue(TPageValue::kRightMargin, right_margin);
}

void BuildRoll(TReportLayout& layout, IAccountSlipSource& account, const TRollGeometry& g,
               double printed_width) {
  SetUpPage(layout, 0, 0.508);
  layout.DataSet = &account.SlipRow();
  TReportBand& band = layout.AddBand(TBandKind::kTitle, 127.8, "TitleBand");
  const double w = printed_width;
  Text(band, "Title", 0, 1.1, w, QStringLiteral("ใบฝาก"), 14, true, TTextAlign::kCenter);
  Logo(band, g.LogoLeft, g.LogoTop, g.LogoSize);
  Text(band, "SlipNo", g.NoLeft, g.NoTop, g.NoWidth, QString(), 14, false, TTextAlign::kRight,
       kCordia);
  Text(band, "DateCaption", g.DateCaptionLeft, g.DateTop, 6, QStringLiteral("วันที่"), 10, true);
  Text(band, "Date", g.DateLeft, g.DateTop, 24, QString(), 10);
  Text(band, "TimeCaption", g.TimeCaptionLeft, g.DateTop, 6, QStringLiteral("เวลา"), 10, true);
  Text(band, "Time", g.TimeLeft, g.DateTop, 14, QString(), 10);
  Text(band, "CompanyName", g.CompanyLeft, g.CompanyTop, g.CompanyWidth,
       account.SlipBusiness().Name, 12, true);
  Text(band, "AccountCaption", 0.8, g.AccountCaptionTop, w, QStringLiteral("เลขบัญชี"), 10, true);
  Text(band, "AccountNo", 0.8, g.AccountTop, w, QString(), 12, false, TTextAlign::kLeft, kCordia);
  Text(band, "NameCaption", 0.8, g.NameCaptionTop, w, QStringLiteral("ชื่อบัญชี"), 10, true);
  Text(band, "AccountName", 0.8, g.NameTop, w, QString(), 12, false, TTextAlign::kLeft, kCordia);
  Text(band, "AmountCaption", g.AmountCaptionLeft, g.AmountCaptionTop, 22,
       QStringLiteral("จำนวนเงิน"), 12, true);
  Text(band, "Amount", g.AmountLeft, g.AmountTop, g.AmountWidth, QString(), 16, true,
       TTextAlign::kRight, kCordia);
  Text(band, "AmountWords", g.WordsLeft, g.WordsTop, g.WordsWidth, QString(), 11, false,
       TTextAlign::kCenter, kCordia);
  Text(band, "BalanceCaption", g.BalanceCaptionLeft, g.BalanceCaptionTop, 22,
       QStringLiteral("จำนวนเงินคงเหลือ"), 11);
  Text(band, "Balance", g.BalanceLeft, g.BalanceTop, g.BalanceWidth, QString(), 11, false,
       TTextAlign::kRight);
  Text(band, "Signer", g.SignerLeft, g.SignerTop, 16, QStringLiteral("ผู้ฝากเงิน"), 10, true);
  Line(band, "SignerLine", g.SignerLineLeft, g.SignerLineTop, g.SignatureLength);
  Text(band, "Clerk", g.ClerkLeft, g.ClerkTop, 16, QStringLiteral("เจ้าหน้าที่"), 10, true);
  Line(band, "ClerkLine", g.ClerkLineLeft, g.ClerkLineTop, g.SignatureLength);
  for (int i = 0; i < 3; ++i)
    Line(band, "Rule" + std::to_string(i + 1), 0.8, g.RuleTops[i], g.RuleLength);
  layout.BeforePrint = [&account](TReportLayout& self, bool&) {
    PrepareSlip(self, account, false);
  };
}

}  // namespace

TSlipBusiness IAccountSlipSource::SlipBusiness() const {
  const TAppState& state = AppState();
  return {state.CompanyName, state.CompanyTaxId, state.CompanyAdd1,
          state.CompanyAdd2, state.CompanyAdd4,  state.CompanyZip,
          state.CompanyTel,  state.CompanyFax,   state.CompanyEmail};
}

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
  SetUpPage(*this, 5.08, 5.08);
  DataSet = &account.SlipRow();
  const TSlipBusiness business = account.SlipBusiness();
  TReportBand& title = AddBand(TBandKind::kTitle, 95.2, "TitleBand");
  Text(title, "Title", 6.1, 1.1, 194.2, QStringLiteral("ใบฝาก"), 16, true, TTextAlign::kCenter);
  Logo(title, 3.2, 13.5, 11.6);
  Text(title, "CompanyName", 16.7, 11.4, 142.6, business.Name, 14, true);
  Text(title, "CompanyAddress", 16.7, 16.9, 142.9,
       Joined({business.Add1, business.Add2, business.Add4, business.Zip}), 12);
  Text(title, "ContactLine", 16.7, 21.7, 142.9, ContactLine(business), 12);
  Text(
      title, "TaxNo", 2.9, 26.2, 110.1,
      business.TaxId.isEmpty() ? QString() : QStringLiteral("เลขประจำตัวผู้เสียภาษี  ") + business.TaxId,
      12);
  Text(title, "NoCaption", 151.1, 11.1, 10, QStringLiteral("เลขที่"), 14, true, TTextAlign::kRight);
  Text(title, "SlipNo", 171.4, 10.8, 30.2, QString(), 14, false, TTextAlign::kRight, kCordia);
  Text(title, "DateCaption", 152.2, 18.3, 10, QStringLiteral("วันที่"), 14, true, TTextAlign::kRight);
  Text(title, "Date", 172.8, 18.3, 28.8, QString(), 14, false, TTextAlign::kRight);
  Text(title, "TimeCaption", 152.2, 25.1, 10, QStringLiteral("เวลา"), 14, true, TTextAlign::kRight);
  Text(title, "Time", 172.8, 25.1, 28.8, QString(), 14, false, TTextAlign::kRight);
  Line(title, "Rule1", 1.9, 40.2, 201.9);
  Text(title, "AccountCaption", 2.6, 43.9, 14, QStringLiteral("เลขบัญชี"), 14, true);
  Text(title, "AccountNo", 17.5, 43.9, 38.6, QString(), 14);
  Text(title, "NameCaption", 57.7, 43.9, 13, QStringLiteral("ชื่อบัญชี"), 14, true);
  Text(title, "AccountName", 71.4, 43.9, 109.5, QString(), 14);
  Line(title, "Rule2", 1.9, 51.6, 201.9);
  Text(title, "BalanceCaption", 6.9, 59.5, 30, QStringLiteral("จำนวนเงินคงเหลือ"), 14);
  Text(title, "Balance", 37.0, 59.8, 36.0, QString(), 14);
  Text(title, "AmountCaption", 122.0, 59.0, 28.3, QStringLiteral("จำนวนเงิน"), 16, true);
  Text(title, "Amount", 151.9, 57.9, 47.1, QString(), 20, true, TTextAlign::kRight, kCordia)
      .Height = 9;
  Line(title, "Rule3", 2.4, 72.0, 201.6);
  Text(title, "AmountWords", 5.0, 74.6, 193.1, QString(), 14, false, TTextAlign::kCenter)
      .Font.Italic = true;
  Line(title, "Rule4", 2.4, 83.6, 201.6);
  TReportBand& footer = AddBand(TBandKind::kPageFooter, 32.8, "PageFooterBand");
  Text(footer, "Signer", 41.0, 21.7, 17, QStringLiteral("ผู้ฝากเงิน"), 14, true);
  Line(footer, "SignerLine", 58.7, 23.8, 33.3);
  Text(footer, "Clerk", 128.3, 21.4, 17, QStringLiteral("เจ้าหน้าที่"), 14, true);
  Line(footer, "ClerkLine", 146.3, 23.5, 33.3);
  BeforePrint = [&account](TReportLayout& self, bool&) { PrepareSlip(self, account, true); };
}

tPrn_Bill3::tPrn_Bill3(IAccountSlipSource& account) { BuildRoll(*this, account, kBill3, 55); }

tPrn_Bill25::tPrn_Bill25(IAccountSlipSource& account) { BuildRoll(*this, account, kBill25, 48); }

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
