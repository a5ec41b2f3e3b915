/*
 * Builds and runs the SELECT statements behind the document windows. The Read functions,
 * MemberTypeName and ProductExists make a query of their own, copy out what they need and let the
 * owner free it on return. The Open functions work on a query the caller passes in and leave it
 * open on the result, so the caller's grid can show it. Values are bound as parameters, while
 * table and column names are joined into the text.
 */
#include "app/documents/core/document_window_reads.h"

#include "app/documents/core/query_on.h"
#include "app/platform/money.h"
#include "engine/access/component.h"
#include "engine/access/database.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {

TDocumentWindowSettings ReadDocumentWindowSettings(TSDBDatabase& database) {
  TSDBComponentOwner owner;
  TSDBQuery& query = QueryOn(owner, database);
  query.SetSQL(" select * from tovansys ");
  query.Open();
  TDocumentWindowSettings settings;
  // Without a settings row the defaults go back before a field is read.
  if (query.IsEmpty()) return settings;
  auto text = [&query](const std::string& column) { return query.FieldByName(column).AsString(); };
  settings.Document = DocumentSettingsOf(query);
  settings.Line5 = text("LINE5");
  settings.View1 = text("VIEW1");
  settings.ComPort = text("COM_PORT");
  return settings;
}

std::optional<TPartyRow> ReadPartyRow(TSDBDatabase& database, TPartyTable table, TPartyKey key,
                                      std::string_view value) {
  TSDBComponentOwner owner;
  TSDBQuery& query = QueryOn(owner, database);
  query.SQL().Add(std::string(" Select * from ") + PartyTableName(table));
  // Both forms use the same parameter name, so the one binding below serves either. No wildcard is
  // added to a name: the pattern is what the caller passes.
  query.SQL().Add(key == TPartyKey::kNameLike ? " where Cust_Name like:m_Cust_No "
                                              : " where Cust_No =:m_Cust_No ");
  query.ParamByName("m_Cust_No").SetAsString(value);
  query.Open();
  if (query.IsEmpty()) return std::nullopt;
  auto text = [&query](const char* column) { return query.FieldByName(column).AsString(); };
  TPartyRow p;
  p.Code = text("CUST_NO");
  p.Name = text("CUST_NAME");
  p.Card = text("CUST_CARD");
  p.Birth = text("CUST_BIRTH");
  p.Group = text("CUST_GROUP");
  p.Term = text("CUST_CRE");
  p.Add1 = text("CUST_ADD1");
  p.Add2 = text("CUST_ADD2");
  p.Add4 = text("CUST_ADD4");
  p.Zip = text("CUST_ZIP");
  p.Tel = text("CUST_TEL");
  p.Fax = text("CUST_FAX");
  // Fetched apart from the other columns because it may be missing from the table; a null field
  // then leaves the level at 0.
  const TSDBField* type = query.FindField("CUST_TYPE");
  p.Level = type != nullptr ? static_cast<int>(type->AsInteger()) : 0;
  const double discount = query.FieldByName("CUST_DISC").AsFloat();
  // The one stored number is kept in both scales, so a caller need not convert: 12.5 becomes
  // 125000 here and 1250 satang below.
  p.DiscountTicks = RoundToScale(discount, 4);
  p.DiscountSatang = SatangFromDouble(discount);
  return p;
}

std::string MemberTypeName(TSDBDatabase& database, int level) {
  TSDBComponentOwner owner;
  TSDBQuery& query = QueryOn(owner, database);
  query.SQL().Add(" Select type_no, type_name from cust_type ");
  query.SQL().Add(" where type_no =:m_type_no ");
  query.ParamByName("m_type_no").SetAsInteger(level);
  query.Open();
  // An unknown level gives an empty name, not an error.
  return query.IsEmpty() ? std::string() : query.FieldByName("TYPE_NAME").AsString();
}

void OpenDocumentsOfHead(TSDBQuery& query, const char* header_table, std::string_view head,
                         const TOwnedKinds& kinds, const std::vector<const char*>& order_by) {
  using TMatch = TOwnedKinds::TMatch;
  // The query is used again and again by its window, so it is closed and its old text cleared
  // before a new statement is built.
  query.Close();
  query.SQL().Clear();
  query.SQL().Add(std::string(" select inv_no, inv_date, cust_name from ") + header_table);
  // The first five characters of the number are compared with the whole of `head`, so a head
  // longer than five characters finds nothing.
  query.SQL().Add(" where substring(Inv_No from 1 for 5) =:mPrefix ");
  // An empty INV_TYPE is stored as no value, which no comparison matches.
  if (kinds.Match == TMatch::kOnly) query.SQL().Add(" and inv_type =:mKind ");
  if (kinds.Match == TMatch::kAllBut)
    query.SQL().Add(" and (inv_type is null or inv_type <> :mKind) ");
  // Two orderings one after the other: the last decides.
  for (const char* column : order_by) query.SQL().Add(std::string(" order by ") + column + " ");
  query.ParamByName("mPrefix").SetAsString(head);
  // The statement has :mKind only when one of the two kind conditions was added, so it is bound
  // only then.
  if (kinds.Match != TMatch::kAny) query.ParamByName("mKind").SetAsString(kinds.Type);
  query.Open();
}

void OpenDocumentLines(TSDBQuery& query, const char* line_table, std::string_view inv_no,
                       const char* order_by) {
  query.Close();
  query.SQL().Clear();
  query.SQL().Add(std::string(" select * from ") + line_table);
  query.SQL().Add(" where inv_no =:m_inv_no ");
  // A column name cannot be a statement parameter, so `order_by` and `line_table` go into the text
  // as they are; callers must pass fixed names, not typed text.
  query.SQL().Add(std::string(" order by ") + order_by + " ");
  query.ParamByName("m_inv_no").SetAsString(inv_no);
  query.Open();
}

void OpenPartyList(TSDBQuery& query, TPartyTable table) {
  query.Close();
  query.SetSQL(std::string(" select cust_no, cust_name from ") + PartyTableName(table) +
               " order by cust_name ");
  query.Open();
}

void OpenStaffList(TSDBQuery& query, TStaffOrder order) {
  query.Close();
  query.SetSQL(order == TStaffOrder::kName
                   ? "select  sale_no , sale_name from sale order by sale_name"
                   : " select sale_no, sale_name from sale ");
  query.Open();
}

std::optional<TUserRow> ReadUser(TSDBDatabase& database, std::string_view user_name) {
  TSDBComponentOwner owner;
  TSDBQuery& query = QueryOn(owner, database);
  query.SQL().Add(" select usrname, passwd, ac1 from market ");
  query.SQL().Add(" where usrname =:pusrname ");
  query.ParamByName("pusrname").SetAsString(user_name);
  query.Open();
  // An unknown user gives nullopt, which a caller can tell from a user whose stored password is
  // empty.
  if (query.IsEmpty()) return std::nullopt;
  return TUserRow{query.FieldByName("PASSWD").AsString(),
                  static_cast<int>(query.FieldByName("AC1").AsInteger())};
}

bool ProductExists(TSDBDatabase& database, std::string_view pro_no) {
  TSDBComponentOwner owner;
  TSDBQuery& query = QueryOn(owner, database);
  // Uses the same statement as the product row lookup, so both agree on what counts as a product's
  // code.
  OpenProductRow(query, TProductKey::kCode, pro_no);
  return !query.IsEmpty();
}

void OpenProductList(TSDBQuery& query, TProductKey order) {
  // Indexed by the number of the TProductKey value, so the texts must stay in the enum's order:
  // code, name, group.
  static const char* const kOrders[3] = {" order by pro_no ", " order by pro_name ",
                                         " order by pro_group "};
  query.Close();
  query.SQL().Clear();
  query.SQL().Add(" select pro_no, pro_name, pro_group from product ");
  query.SQL().Add(kOrders[static_cast<int>(order)]);
  query.Open();
}

void OpenProductRow(TSDBQuery& query, TProductKey key, std::string_view value) {
  query.Close();
  query.SQL().Clear();
  query.SQL().Add(" Select * from Product ");
  // Any key but kName searches by code, kGroup included.
  query.SQL().Add(key == TProductKey::kName ? " where Pro_Name =:m_Pro_No "
                                            : " where Pro_No =:m_Pro_No ");
  query.ParamByName("m_Pro_No").SetAsString(value);
  query.Open();
}

void OpenEarlierPrices(TSDBQuery& query, const char* line_table, std::string_view pro_no,
                       std::string_view cust_no) {
  query.Close();
  query.SQL().Clear();
  // One row per different price: a product sold to the party three times at 50 and once at 45
  // gives two rows. No order is asked for.
  query.SQL().Add(std::string(" select distinct(unit_price) from ") + line_table);
  query.SQL().Add(" where pro_no =:qpro_no ");
  query.SQL().Add(" and cust_no =:qcust_no ");
  query.ParamByName("qpro_no").SetAsString(pro_no);
  query.ParamByName("qcust_no").SetAsString(cust_no);
  query.Open();
}

}  // namespace sdb::app
