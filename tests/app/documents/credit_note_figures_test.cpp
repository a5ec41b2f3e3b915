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
#include <cstdlib>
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

  // The core's save of a line of note `no`, as the credit-note window's "ตกลง" makes it.
  TSaveOutcome SaveNoteLine(const std::string& no, TCreditLine line, TEditState state) {
    TCreditNoteCore notes(*database_, ReadDocumentSettings(*database_));
    return notes.SaveLine(line, state, *notes.Document().ReadHeader(no), ui_);
  }
  std::vector<TCreditLine> NoteLines(const std::string& no) {
    TCreditNoteCore notes(*database_, ReadDocumentSettings(*database_));
    return notes.ReadLines(no);
  }
  bool DeleteNoteLine(const std::string& no, int64_t auto_no) {
    TCreditNoteCore notes(*database_, ReadDocumentSettings(*database_));
    return notes.DeleteLine(auto_no, *notes.Document().ReadHeader(no), ui_).ok();
  }
  // Note `no`'s header saved again with a new reason, as the window's edit saves it.
  void SaveHeaderAgain(const std::string& no) {
    TCreditNoteCore core(*database_, ReadDocumentSettings(*database_));
    TDocumentHeader held = *core.Document().ReadHeader(no);
    held.RefOrder = platform::Utf8ToCp874("สินค้าชำรุด");
    ASSERT_TRUE(core.SaveHeader(held, {TEditState::kEdit, ""}, ui_).ok());
  }
  // Invoice `no`'s first line saved again with `quantity`, as the sales window's edit saves it.
  void EditInvoice(const std::string& no, int64_t quantity) {
    TDocumentCore sale(*database_, 2, ReadDocumentSettings(*database_));
    const TDocumentHeader header = *sale.ReadHeader(no);
    TDocumentLine line = sale.ReadLines(no).at(0);
    line.Quantity = quantity;
    ASSERT_TRUE(sale.SaveLine(line, TEditState::kEdit, header, "1", ui_).ok());
  }
  // Every amount document `no` stores, its header's and its lines' (in AUTO order), and its
  // lines' VAT modes.
  std::string StoredAmounts(const std::string& no) {
    TSDBComponentOwner owner;
    TSDBQuery& q = owner.Create<TSDBQuery>();
    q.SetDatabaseName(database_->DatabaseName());
    std::string amounts;
    for (const char* sql :
         {"select total, tax, sum_total, discount from invoice where inv_no = :p_no",
          "select price, tax, total, v_status, pro_result from invoice1 where inv_no = :p_no "
          "order by auto"}) {
      q.Close();
      q.SetSQL(sql);
      q.ParamByName("p_no").SetAsString(no);
      for (q.Open(); !q.Eof(); q.Next())
        for (int i = 0; i < q.FieldCount(); ++i) amounts += q.Fields(i).AsString() + " ";
      amounts += "| ";
    }
    return amounts;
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
       // The second note takes the rest: the invoice's VAT of 950,617.28 less the first note's
       // 864,197.52, a satang more than 7 % of its credit alone.
       {{1358024679, 123456789, -1234567890, -86419752, -1320987642},
        {123456789, 0, -123456789, -8641976, -132098765}}},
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
      // A note that takes the rest of its invoices takes what the others left of their VAT:
      // within a satang of the rate on its own credit.
      const int64_t rate_vat = std::string(c.type_vat) == "1" ? MulDivRound(f.net, 7, 107)
                                                              : MulDivRound(f.credit, 7, 100);
      if (f.corrected == 0)
        EXPECT_LE(std::abs(f.vat - rate_vat), 1);
      else
        EXPECT_EQ(f.vat, rate_vat);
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
      SaveHeaderAgain(notes[i]);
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

// A credit line credits what the buyer paid: in the VAT mode its invoice line was sold under,
// whatever TYPE_VAT says when the note is made; a note over invoices of both modes adds each
// as it was sold.  After the setting changes again, saving the note's header changes no
// amount it stores, and the window and the reprint show what the note was issued with.
TEST_F(CreditNoteFiguresTest, EachLineIsCreditedAsItWasSoldAndAHeaderSaveChangesNoAmount) {
  struct Case {
    const char* name;
    std::vector<const char*> sold_under;  // TYPE_VAT of each invoice, one line of P1 each
    std::vector<TSold> sold;
    const char* note_under;
    std::vector<TCredited> credited;
    TFigures figures;
    std::vector<std::string> v_status;  // of the note's lines
  };
  const std::vector<Case> cases = {
      {"two bottles sold without the tax, credited with it",
       {"0"},
       {{2 * kT, 155000}},
       "1",
       {{0, 2 * kT, 155000}},
       {3100, 0, -3100, -217, -3317},
       {"0"}},
      {"sold with the tax, credited without it",
       {"1"},
       {{kT, 107 * kT}},
       "0",
       {{0, kT, 107 * kT}},
       {10000, 0, -10000, -700, -10700},
       {"1"}},
      {"sold and credited with the tax",
       {"1"},
       {{kT, 107 * kT}},
       "1",
       {{0, kT, 107 * kT}},
       {10000, 0, -10000, -700, -10700},
       {"1"}},
      {"one note over invoices of both modes",
       {"0", "1"},
       {{2 * kT, 155000}, {kT, 107 * kT}},
       "1",
       {{0, 2 * kT, 155000}, {1, kT, 107 * kT}},
       {13100, 0, -13100, -917, -14017},
       {"0", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("delete from invoice1");
    Sql("delete from invoice");
    Sql("delete from bank");
    std::vector<std::string> invoices;
    for (size_t i = 0; i < c.sold.size(); ++i) {
      Settings(QString("TYPE_VAT = '%1'").arg(c.sold_under[i]));
      invoices.push_back(Invoice({c.sold[i]}));
    }
    Settings(QString("TYPE_VAT = '%1'").arg(c.note_under));
    const std::string note = Note(c.credited, invoices);
    EXPECT_EQ(Shown(note), c.figures);
    std::vector<std::string> modes;
    for (const TCreditLine& line : NoteLines(note)) modes.push_back(line.Line.VStatus);
    EXPECT_EQ(modes, c.v_status);
    const std::string amounts = StoredAmounts(note);
    const std::vector<QString> printed = Printed(note).first;

    for (const char* now : {"0", "1"}) {
      SCOPED_TRACE(std::string("TYPE_VAT now ") + now);
      Settings(QString("TYPE_VAT = '%1'").arg(now));
      SaveHeaderAgain(note);
      EXPECT_EQ(StoredAmounts(note), amounts);
      EXPECT_EQ(Shown(note), c.figures);
      const auto [again, text] = Printed(note);
      EXPECT_EQ(again, printed);
      EXPECT_TRUE(text.contains(MoneyText(c.figures.net))) << text.toStdString();
    }
  }
  EXPECT_TRUE(shown_.empty());
}

// A note's figures are fixed when it is issued: editing its invoice, and editing, deleting and
// typing again an earlier note's line, leave what a later note shows and reprints as its
// customer's copy reads.  Notes count earlier by their number, not by when their lines were
// last typed.
TEST_F(CreditNoteFiguresTest, ANoteReprintsWhatItWasIssuedWith) {
  struct Case {
    const char* type_vat;
    TFigures first, second;  // each note crediting one towel of three at 100.00
  };
  const Case cases[] = {
      {"0", {30000, 20000, -10000, -700, -10700}, {20000, 10000, -10000, -700, -10700}},
      {"1", {28037, 18691, -9346, -654, -10000}, {18691, 9345, -9346, -654, -10000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type_vat);
    Sql("delete from invoice1");
    Sql("delete from invoice");
    Sql("delete from bank");
    Settings(QString("TYPE_VAT = '%1'").arg(c.type_vat));
    const std::vector<std::string> invoice = {Invoice({{3 * kT, 100 * kT}})};
    const std::string first = Note({{0, kT, 100 * kT}}, invoice);
    const std::string second = Note({{0, kT, 100 * kT}}, invoice);
    ASSERT_EQ(Shown(first), c.first);
    ASSERT_EQ(Shown(second), c.second);
    const auto [first_print, first_text] = Printed(first);
    const auto [second_print, second_text] = Printed(second);
    for (const TFigures* f : {&c.first, &c.second})
      for (int64_t amount : {f->old_value, f->corrected})
        EXPECT_TRUE((f == &c.first ? first_text : second_text).contains(MoneyText(amount)));
    const auto unchanged = [&](const char* step, bool first_too) {
      SCOPED_TRACE(step);
      EXPECT_EQ(Shown(second), c.second);
      EXPECT_EQ(Printed(second).first, second_print);
      if (!first_too) return;
      EXPECT_EQ(Shown(first), c.first);
      EXPECT_EQ(Printed(first).first, first_print);
    };

    // The earlier note's line edited to 90.00: its own credit changes, its old value stays.
    TCreditLine line = NoteLines(first).at(0);
    line.Line.UnitPrice = 90 * kT;
    ASSERT_TRUE(SaveNoteLine(first, line, TEditState::kEdit).ok());
    EXPECT_EQ(Shown(first).old_value, c.first.old_value);
    unchanged("the earlier note edited", false);
    // Deleted and typed again as it was: its line is now the newest against the invoice.
    ASSERT_TRUE(DeleteNoteLine(first, line.Line.Auto));
    line.Line.UnitPrice = 100 * kT;
    ASSERT_TRUE(SaveNoteLine(first, line, TEditState::kAdd).ok());
    unchanged("the earlier note's line deleted and typed again", true);
    // The invoice's line edited to four towels, and both headers saved again.
    EditInvoice(invoice[0], 4 * kT);
    unchanged("the invoice edited", true);
    SaveHeaderAgain(first);
    SaveHeaderAgain(second);
    unchanged("the headers saved again", true);
  }
  EXPECT_TRUE(shown_.empty());
}

// The notes on an invoice take back at most the invoice, to the satang: the note that credits
// the rest takes exactly what the others left of its value and its VAT, and prints a
// corrected value of 0.00.
TEST_F(CreditNoteFiguresTest, NotesTakingAWholeInvoiceBackEndAtZero) {
  struct Case {
    const char* type_vat;
    int64_t unit_price;
    int64_t invoice_total, invoice_vat;
    std::vector<TFigures> figures;  // of three notes, one item each
  };
  const Case cases[] = {
      // 300.00 with the VAT inside: 280.37 + 19.63, not 3 x (93.46 + 6.54).
      {"1",
       100 * kT,
       28037,
       1963,
       {{28037, 18691, -9346, -654, -10000},
        {18691, 9345, -9346, -654, -10000},
        {9345, 0, -9345, -655, -10000}}},
      // 3 x 33.33 without it: 99.99 + 7.00, not 3 x (33.33 + 2.33).
      {"0",
       333300,
       9999,
       700,
       {{9999, 6666, -3333, -233, -3566},
        {6666, 3333, -3333, -233, -3566},
        {3333, 0, -3333, -234, -3567}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type_vat);
    Sql("delete from invoice1");
    Sql("delete from invoice");
    Sql("delete from bank");
    Settings(QString("TYPE_VAT = '%1'").arg(c.type_vat));
    const std::vector<std::string> invoice = {Invoice({{3 * kT, c.unit_price}})};
    ASSERT_EQ(Stored("total", invoice[0]), c.invoice_total);
    ASSERT_EQ(Stored("tax", invoice[0]), c.invoice_vat);
    int64_t credit = 0;
    int64_t vat = 0;
    for (size_t i = 0; i < c.figures.size(); ++i) {
      SCOPED_TRACE(i);
      const std::string note = Note({{0, kT, c.unit_price}}, invoice);
      EXPECT_EQ(Shown(note), c.figures[i]);
      const std::vector<QString> printed = Printed(note).first;
      EXPECT_EQ(printed[1], MoneyText(c.figures[i].corrected));
      credit += Stored("total", note);
      vat += Stored("tax", note);
      // The note's line carries the VAT its header states.
      EXPECT_EQ(NoteLines(note).at(0).Line.Tax, Stored("tax", note));
    }
    EXPECT_EQ(-credit, c.invoice_total);
    EXPECT_EQ(-vat, c.invoice_vat);
  }
  EXPECT_TRUE(shown_.empty());
}

// A line that credits more than the invoice has left, in quantity sold or in value after the
// other notes, is refused with its message and nothing is stored; the rest itself is taken.
TEST_F(CreditNoteFiguresTest, ALineCreditingMoreThanIsLeftIsRefused) {
  Settings("TYPE_VAT = '1'");
  const std::vector<std::string> invoice = {Invoice({{3 * kT, 100 * kT}})};
  Note({{0, 2 * kT, 100 * kT}}, invoice);
  const std::string note = Note({}, invoice);
  struct Case {
    const char* name;
    int64_t qty, price;
    const char* refused;  // nullptr: saved
  };
  const Case cases[] = {
      {"two more towels where one is left", 2 * kT, 100 * kT, kMsgCreditBeyondLeft},
      {"four towels of three sold, at a lower price", 4 * kT, 10 * kT, kMsgCreditBeyondSold},
      {"one towel at a higher price", kT, 10001 * 100, kMsgCreditBeyondLeft},
      {"the last towel", kT, 100 * kT, nullptr},
      {"the last towel again", kT, 100 * kT, kMsgCreditBeyondLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown_.clear();
    const std::string before = StoredAmounts(note) + StoredAmounts(invoice[0]);
    TCreditLine line;
    line.InvRef = invoice[0];
    line.Credited = c.qty;
    line.Line.ProNo = "P1";
    line.Line.UnitPrice = c.price;
    line.Line.TaxRate = 7 * kT;
    const TSaveOutcome saved = SaveNoteLine(note, line, TEditState::kAdd);
    if (c.refused == nullptr) {
      EXPECT_TRUE(saved.ok());
      EXPECT_TRUE(shown_.empty());
      continue;
    }
    EXPECT_EQ(saved.Result, TSaveResult::kNotEnough);
    EXPECT_EQ(shown_, std::vector<std::string>{c.refused});
    EXPECT_EQ(StoredAmounts(note) + StoredAmounts(invoice[0]), before);
  }
  EXPECT_EQ(Shown(note).corrected, 0);

  // The accepted line edited to two towels is refused too, and stays as it was.
  shown_.clear();
  const std::string before = StoredAmounts(note);
  TCreditLine line = NoteLines(note).at(0);
  line.Credited = 2 * kT;
  EXPECT_EQ(SaveNoteLine(note, line, TEditState::kEdit).Result, TSaveResult::kNotEnough);
  EXPECT_EQ(shown_, std::vector<std::string>{kMsgCreditBeyondLeft});
  EXPECT_EQ(StoredAmounts(note), before);
}

}  // namespace
}  // namespace sdb::app
