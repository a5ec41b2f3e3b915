// The envelope every register prints (members, suppliers, employees): the settings row's sender
// at the top, the addressee's name and address below, as a report layout of one detail band on
// A4 portrait with margins of 10 mm, its elements a table of rows (EnvelopeRows).
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "app/platform/report/report_layout.h"
#include "app/printing/layout_elements.h"

namespace sdb::app {

// What an envelope prints: the settings row's sender and the addressee's address.
struct TEnvelopeData {
  QString OfName, OfAdd1, OfAdd2, OfAdd4, OfZip;
  QString CustName, CustAdd1, CustAdd2, CustAdd4, CustZip;
};

// The sender address: the non-blank ones of the four parts, joined by one blank.
QString EnvelopeSenderAddress(const TEnvelopeData& data);
// The envelope's elements: the sender and the addressee's lines are run-time texts.
const std::vector<TElementRow>& EnvelopeRows();
std::unique_ptr<TReportLayout> MakeMemberEnvelope(const TEnvelopeData& data);

}  // namespace sdb::app
