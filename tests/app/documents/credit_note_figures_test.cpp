// Labels: creditnotes documents layouts
// A credit note's five figures as a Thai accountant reads them (Revenue Code section 86/10: the
// original value, the correct value, their difference and the VAT on it), with invoices and
// notes saved through the document core on a creator-made data folder and each note printed to
// PDF: under either tax type, for one note, two notes against one invoice and a note over two
// invoices, old value - corrected value is the credit value, the VAT is the rate on it as the
// system rounds, the old value is the invoices' value before VAT (as their headers store it)
// less what earlier notes took back; the saved header, the window's figures and the printed
// PDF agree, and neither a later note nor saving the note again changes a note's figures.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/documents/core/credit_note.h"
#include "app/platform/money.h"
#include "app/platform/window_database.h"
#include "app/printing/layout_elements.h"
#include "app/printing/prn_note8_1_1.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"
#include "engine/platform/codepage.h"
#include "tests/app/platform/report/report_test_util.h"
#include "tests/app/printing/layout_test_util.h"

namespace sdb::app {
namespace {

using report_testing::PdfText;
using testing::TLayoutTest;

constexpr int64_t kT = 10000;  // ten-thousandths per unit

// A line of a VAT sale at 7 %: quantity and unit price in ten-thousandths.
struct TSold {
  int64_t qty, price;
  bool operator==(const TSold&) const = default;
};
// A credited line: the invoice (its index in the case), quantity credited, unit price.
struct TCredited {
  size_t invoice;
  int64_t qty, price;
};
// A note's five figures, in satang.
struct TFigures {
  int64_t old_value, corrected, credit, vat, net;
  bool operator==(const TFigures&) const = default;
};

TFigures FiguresOf(const TCreditNoteTotals& t) {
  return {t.OldValue, t.Corrected, t.Credit, t.Vat, t.Net};
}

std::ostream& operator<<(std::ostream& out, const TFigures& f) {
  return out << "{old " << f.old_value << ", corrected " << f.corrected << ", credit " << f.credit
             << ", vat " << f.vat << ", net " << f.net << "}";
}

// The printed elements of the five figures, in TFigures' order.
const char* const kPrinted[] = {"QRLabel56", "QRLabel55", "QRLabel59", "QRLabel54", "QRLabel53"};

class CreditNoteFiguresTest : public TLayoutTest {
 protected:
  void SetUp() override {
    TLayoutTest::SetUp();
    Settings("HAVE_VAT = '1', PREFIX2 = 'SALV', LINE1 = '1', VIEW1 = '0'");
    Sql("insert into customer (CUST_NO, CUST_NAME, CUST_CRE) values ('M1', 'บริษัท ผู้ซื้อ จำกัด', 'สด')");
    Sql("insert into product (PRO_NO, PRO_NAME, PRO_UNIT, CUT_STOCK, TAX_RATE, PRO_SPRICE) values "
        "('P1', 'ผ้าขนหนู', 'ผืน', '0', 7, 100)");
    database_ = &MakeWindowDatabase(owner_, "figures", {data_.DatabaseFile(), 16, true});
    ui_.Show = [this](std::string_view text) { shown_.emplace_back(text); };
    ui_.AskFirstNumber = [] { return std::optional<std::string>("000001"); };
    ui_.Confirm = [](std::string_view) { return true; };
  }
  void TearDown() override { owner_.FreeComponents(); }

  // A VAT sale of member M1 with `lines`, saved as the sales window saves it.
  std::string Invoice(const std::vector<TSold>& lines) {
    TDocumentCore sale(*database_, 2, ReadDocumentSettings(*database_));
    TDocumentHeader header;
    header.InvNo = TempDocumentNo(1);
    header.CustNo = "M1";
    header.CustCre = platform::Utf8ToCp874("สด");
    header.DueDate = "15/03/2569";
    EXPECT_TRUE(sale.SaveHeader(header, {TEditState::kAdd, "09:00:00", 46000, "2"}, ui_).ok());
    for (const TSold& sold : lines) {
      TDocumentLine line;
      line.ProNo = "P1";
      line.Quantity = sold.qty;
      line.UnitPrice = sold.price;
      line.TaxRate = 7 * kT;
      EXPECT_TRUE(sale.SaveLine(line, TEditState::kAdd, header, "1", ui_).ok());
    }
    return header.InvNo;
  }

  // A credit note of member M1 with `lines`, saved as the credit-note window saves it.
  std::string Note(const std::vector<TCredited>& lines, const std::vector<std::string>& invoices) {
    TCreditNoteCore notes(*database_, ReadDocumentSettings(*database_));
    TDocumentHeader header = NewCreditNoteHeader(7, "15/03/2569");
    header.CustNo = "M1";
    header.CustCre = platform::Utf8ToCp874("สด");
    header.DueDate = "15/03/2569";
    EXPECT_TRUE(notes.SaveHeader(header, {TEditState::kAdd, "10:00:00"}, ui_).ok());
    for (const TCredited& credited : lines) {
      TCreditLine line;
      line.InvRef = invoices.at(credited.invoice);
      line.Credited = credited.qty;
      line.Line.ProNo = "P1";
      line.Line.UnitPrice = credited.price;
      line.Line.TaxRate = 7 * kT;
      EXPECT_TRUE(notes.SaveLine(line, TEditState::kAdd, header, ui_).ok());
    }
    return header.InvNo;
  }

  // The window's figures of note `no` (the credit-note core's, as the window shows them).
  TFigures Shown(const std::string& no) {
    TCreditNoteCore notes(*database_, ReadDocumentSettings(*database_));
    return FiguresOf(notes.Totals(no));
  }

  int64_t Stored(const std::string& column, const std::string& no) {
    TSDBComponentOwner owner;
    TSDBQuery& q = owner.Create<TSDBQuery>();
    q.SetDatabaseName(database_->DatabaseName());
    q.SetSQL("select " + column + " from invoice where inv_no = :p_no");
    q.ParamByName("p_no").SetAsString(no);
    q.Open();
    return q.Eof() ? 0 : SatangFromDouble(q.Fields(0).AsFloat());
  }

  // Note `no` printed to PDF from the credit-note window's hand-over: the five printed figures
  // (as the page drew them) and the PDF's text.
  std::pair<std::vector<QString>, QString> Printed(const std::string& no) {
    TAppState& s = AppState();
    s.CreditPrintDocNo = QString::fromStdString(no);
    s.CreditPrintDocKind = 0;
    s.CreditPrintKind = 1;
    TPrnNOTE8_1_1 layout;
    const QString path =
        dir_.filePath(QString("%1-%2.pdf").arg(QString::fromStdString(no)).arg(++prints_));
    EXPECT_EQ(sink_.SavePdf(layout, path), TReportResult::kDone);
    std::vector<QString> figures;
    for (const char* name : kPrinted) figures.push_back(One(sink_.Runs.back().Pages, name));
    return {figures, PdfText(path)};
  }

  TSDBComponentOwner owner_;
  TSDBDatabase* database_ = nullptr;
  TDocumentUi ui_;
  std::vector<std::string> shown_;
  QTemporaryDir dir_;
  int prints_ = 0;
};

// SALV2000127: 13,411.59 of lines, VAT inside; its tax invoice shows "รวมเงิน" 12,534.20 and VAT
// 877.39; the note takes back three towels (179.8633 each, 539.59 with VAT).
const std::vector<TSold> k127 = {{5 * kT, 1798633}, {kT, 125122700}};
// SALV2000700: one line of 13,580,246.79, credited twice: 12,345,678.90, then the rest.
const std::vector<TSold> k700 = {{kT, 135802467900}};
// A second invoice of two lines of 1,070.00.
const std::vector<TSold> kSecond = {{2 * kT, 1070 * kT}};

TEST_F(CreditNoteFiguresTest, OldMinusCorrectedIsTheCreditAndTheVatIsOnItUnderEitherTaxType) {
  struct Case {
    const char* name;
    const char* type_vat;
    const char* first_invoice;  // the number the first invoice takes
    std::vector<std::vector<TSold>> invoices;
    std::vector<std::vector<TCredited>> notes;
    std::vector<TFigures> figures;  // of each note: old, corrected, credit, vat, net
  };
  const std::vector<Case> cases = {
      {"SALV2000127, three towels, VAT inside",
       "1",
       "SALV2000127",
       {k127},
       {{{0, 3 * kT, 1798633}}},
       {{1253420, 1202991, -50429, -3530, -53959}}},
      {"SALV2000127, three towels, VAT on top",
       "0",
       "SALV2000127",
       {k127},
       {{{0, 3 * kT, 1798633}}},
       {{1341159, 1287200, -53959, -3777, -57736}}},
      {"SALV2000700 credited twice, VAT on top",
       "0",
       "SALV2000700",
       {k700},
       {{{0, kT, 123456789000}}, {{0, kT, 12345678900}}},
       {{1358024679, 123456789, -1234567890, -86419752, -1320987642},
        {123456789, 0, -123456789, -8641975, -132098764}}},
      {"SALV2000700 credited twice, VAT inside",
       "1",
       "SALV2000700",
       {k700},
       {{{0, kT, 123456789000}}, {{0, kT, 12345678900}}},
       {{1269181943, 115380177, -1153801766, -80766124, -1234567890},
        {115380177, 0, -115380177, -8076612, -123456789}}},
      {"a note over two invoices after a note against the first, VAT inside",
       "1",
       "SALV2000127",
       {k127, kSecond},
       {{{0, 3 * kT, 1798633}}, {{0, 2 * kT, 1798633}, {1, kT, 1070 * kT}}},
       {{1253420, 1202991, -50429, -3530, -53959},
        // (12,534.20 - 504.29) + 2,000.00; the credit -1,429.73 with 93.53 of VAT inside.
        {1402991, 1269371, -133620, -9353, -142973}}},
      {"a note against the second invoice after a note over both, VAT inside",
       "1",
       "SALV2000127",
       {k127, kSecond},
       {{{0, 2 * kT, 1798633}, {1, kT, 1070 * kT}}, {{1, kT, 1070 * kT}}},
       {{1453420, 1319800, -133620, -9353, -142973},
        // 2,000.00 less the first note's credit shared by its nets: 1,336.20 x 1,070.00 /
        // 1,429.73 = 1,000.00; the rest of the invoice credited leaves 0.00.
        {100000, 0, -100000, -7000, -107000}}},
      {"a note over two invoices after a note against the first, VAT on top",
       "0",
       "SALV2000127",
       {k127, kSecond},
       {{{0, 3 * kT, 1798633}}, {{0, 2 * kT, 1798633}, {1, kT, 1070 * kT}}},
       {{1341159, 1287200, -53959, -3777, -57736}, {1501200, 1358227, -142973, -10008, -152981}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("delete from invoice1");
    Sql("delete from invoice");
    Sql("delete from bank");
    Settings(QString("TYPE_VAT = '%1'").arg(c.type_vat));
    const std::string before =
        std::string(c.first_invoice).substr(0, 5) +
        QString::number(std::stoi(std::string(c.first_invoice).substr(5)) - 1)
            .rightJustified(6, '0')
            .toStdString();
    Sql(QString("update que set que_inv_v = '%1'").arg(QString::fromStdString(before)));

    std::vector<std::string> invoices;
    for (const std::vector<TSold>& lines : c.invoices) invoices.push_back(Invoice(lines));
    ASSERT_EQ(invoices.front(), c.first_invoice);
    // The invoice's value before VAT, as its header stores and prints it.
    if (c.invoices.front() == k127)
      EXPECT_EQ(Stored("total", invoices.front()),
                std::string(c.type_vat) == "1" ? 1253420 : 1341159);

    std::vector<std::string> notes;
    std::vector<TFigures> at_save;
    std::vector<std::vector<QString>> first_print;
    for (const std::vector<TCredited>& lines : c.notes) {
      notes.push_back(Note(lines, invoices));
      at_save.push_back(Shown(notes.back()));
      first_print.push_back(Printed(notes.back()).first);
    }
    ASSERT_EQ(notes.size(), c.figures.size());

    std::vector<std::set<size_t>> credited_by;  // the invoices of each note
    for (const std::vector<TCredited>& lines : c.notes) {
      credited_by.emplace_back();
      for (const TCredited& line : lines) credited_by.back().insert(line.invoice);
    }
    for (size_t i = 0; i < notes.size(); ++i) {
      SCOPED_TRACE(notes[i]);
      const TFigures& f = c.figures[i];
      EXPECT_EQ(Shown(notes[i]), f);
      // A later note changes nothing of an earlier one.
      EXPECT_EQ(at_save[i], f);
      EXPECT_EQ(f.old_value - f.corrected, -f.credit);
      EXPECT_EQ(f.credit + f.vat, f.net);
      if (std::string(c.type_vat) == "1")
        EXPECT_EQ(f.vat, MulDivRound(f.net, 7, 107));
      else
        EXPECT_EQ(f.vat, MulDivRound(f.credit, 7, 100));
      // The old value: the credited invoices' stored values less what earlier notes took back
      // (their stored credit, when each credited only invoices of this note or none of them).
      int64_t value = 0;
      for (size_t invoice : credited_by[i]) value += Stored("total", invoices[invoice]);
      bool whole_notes = true;
      for (size_t j = 0; j < i; ++j) {
        size_t shared = 0;
        for (size_t invoice : credited_by[j]) shared += credited_by[i].count(invoice);
        if (shared == credited_by[j].size())
          value += Stored("total", notes[j]);
        else if (shared != 0)
          whole_notes = false;
      }
      if (whole_notes) EXPECT_EQ(f.old_value, value);
      // The header stores the credit, the VAT and the net.
      EXPECT_EQ(Stored("total", notes[i]), f.credit);
      EXPECT_EQ(Stored("tax", notes[i]), f.vat);
      EXPECT_EQ(Stored("sum_total", notes[i]), f.net);
      EXPECT_EQ(Stored("discount", notes[i]), 0);

      // Saved again (an edit of its header) after the later notes: the same figures.
      {
        TCreditNoteCore core(*database_, ReadDocumentSettings(*database_));
        TDocumentHeader held = *core.Document().ReadHeader(notes[i]);
        held.RefOrder = platform::Utf8ToCp874("สินค้าชำรุด");
        ASSERT_TRUE(core.SaveHeader(held, {TEditState::kEdit, ""}, ui_).ok());
      }
      EXPECT_EQ(Shown(notes[i]), f);
      EXPECT_EQ(Stored("total", notes[i]), f.credit);

      // The reprint prints what was stored and what the window shows, as the first print did.
      const auto [printed, text] = Printed(notes[i]);
      const int64_t amounts[] = {f.old_value, f.corrected, f.credit, f.vat, f.net};
      for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(kPrinted[k]);
        EXPECT_EQ(printed[k], MoneyText(amounts[k]));
        EXPECT_EQ(first_print[i][k], printed[k]);
        EXPECT_TRUE(text.contains(MoneyText(amounts[k]))) << text.toStdString();
      }
    }
  }
  EXPECT_TRUE(shown_.empty());
}

}  // namespace
}  // namespace sdb::app
