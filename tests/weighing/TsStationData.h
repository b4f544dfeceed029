#pragma once
// What the tests of stations working on one file or server start from: a region with a village,
// a group and two farmers, driver 003, place 012 and variety 101; a gross ticket of the day; and
// the clerk's ticket and slip commands as the card and the lists run them.
#include <string>
#include <vector>

#include "core/SmDatabase.h"
#include "core/SmString.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsjsDoc.h"
#include "weighing/TsjsRec.h"

constexpr const char* kTsStationClerk = "101";
constexpr const char* kTsStationFarmer = "10101001";
constexpr const char* kTsStationDay = "20160315";

// The master data: farmers 10101001 (张三) and 10101002 (李四) with their region, village and
// group, driver 003, place 012 (12.5 km, freight 20) and variety 101 (300) under 1.
inline std::vector<std::string> TsStationMasterRows() {
  const std::string farmer =
      "Insert Into NHDir(KNO,NA,TEL,BkNO,BkHO,BkNA,NT,cs0,cs1,cs2,cs3) Values";
  return {
      farmer + "('1','东区','','','','','',0,0,0,0)",
      farmer + "('101','一村','','','','','',0,0,0,0)",
      farmer + "('10101','一组','','','','','',0,0,0,0)",
      farmer + "('10101001','张三','','01','','张三','',0,0,0,0)",
      farmer + "('10101002','李四','','02','','李四','',0,0,0,0)",
      "Insert Into DriverDir(KNO,NA,PNO,TEL,ADR,NT,WG0,WG1) Values('003','王五','','','','','','')",
      "Insert Into AdrDir(KNO,NA,QY,NT,jl,ypr,cs0,cs1,cs2,cs3) "
      "Values('012','北坡','','',12.5,20,0,0,0,0)",
      "Insert Into GP(KNO,NA,NT,PR) Values('1','桂糖','',0)",
      "Insert Into GP(KNO,NA,NT,PR) Values('101','桂糖11号','',300)"};
}

// A ticket of the day as a test stores it: by default a gross ticket of 30 t for the farmer,
// weighed by the station's clerk, with driver 003 and place 012; each call adds what the test
// needs of it.
class TsTicket {
 public:
  explicit TsTicket(const std::string& farmer = kTsStationFarmer) {
    m_rec.T = kTsStationDay;
    m_rec.OPR[0] = kTsStationClerk;
    m_rec.KNO[0] = farmer;
    m_rec.KNO[1] = "003";
    m_rec.KNO[2] = "012";
    m_rec.MU[0] = 30;
  }
  // Its number and the time it was first saved, for a ticket stored by Insert.
  TsTicket& Numbered(const std::string& number, const std::string& time = "080000") {
    m_rec.DH = number;
    m_rec.TH = time;
    return *this;
  }
  TsTicket& WeighedBy(const std::string& clerk) {
    m_rec.OPR[0] = clerk;
    return *this;
  }
  // Its driver and place; an empty code leaves the ticket without one.
  TsTicket& Hauled(const std::string& driver, const std::string& place) {
    m_rec.KNO[1] = driver;
    m_rec.KNO[2] = place;
    return *this;
  }
  // Tared by the clerk: 10 t.
  TsTicket& Tared(const std::string& clerk = kTsStationClerk) {
    m_rec.OPR[1] = clerk;
    m_rec.MU[1] = 10;
    return *this;
  }
  // On the cane slip of the day with the number, settled by the clerk.
  TsTicket& Settled(const std::string& slip, const std::string& clerk = kTsStationClerk) {
    m_rec.JN[0] = slip;
    m_rec.JT[0] = kTsStationDay;
    m_rec.OPR[2] = clerk;
    return *this;
  }
  // Its cane slip paid by the clerk.
  TsTicket& Paid(const std::string& clerk = kTsStationClerk) {
    m_rec.OPR[4] = clerk;
    return *this;
  }

  const CTsgbRec& Rec() const { return m_rec; }
  // The row as it stands, without a log row: 1 when stored.
  int Insert(CSmDatabase* db) { return m_rec.Insert(db); }

 private:
  CTsgbRec m_rec;
};

// A gross ticket of the day for the farmer, with driver 003 and place 012.
inline CTsgbRec TsDayTicket(const std::string& farmer = kTsStationFarmer) {
  return TsTicket(farmer).Rec();
}

// The first ticket of a condition, or none.
inline bool TsFirstTicket(const std::string& where, CSmDatabase* db, CTsgbRec& ticket) {
  return ticket.Load(where + " Order By DH", db) > 0;
}

// The first slip number of a condition on the tickets, or empty.
inline std::string TsFirstSlip(const std::string& where, CSmDatabase* db) {
  return TrimChars(db->QueryCountString("Min(JN0) From gbSheet Where JN0<>'' And " + where));
}

// A new gross ticket of the day for the first farmer, stored with its log row.
inline bool TsSaveNewTicket(CSmDatabase* db) {
  CTsgbRec ticket = TsDayTicket();
  return TsgbStoreNew(ticket, false, db) == 1;
}

// The tare of the first ticket of the condition.
inline bool TsTareTicket(CSmDatabase* db, const std::string& where = "Where OPR1=''") {
  CTsgbRec old;
  if (!TsFirstTicket(where, db, old)) return false;
  CTsgbRec tared = old;
  tared.OPR[1] = kTsStationClerk;
  tared.MU[1] = 10;
  return TsgbStoreChange(tared, old, true, db) == 1;
}

// The first one or two tared tickets not yet settled, settled on a new cane slip of the first
// farmer with a deduction row.
inline bool TsSettleTickets(CSmDatabase* db) {
  std::vector<std::string> tickets;
  db->QueryStrings("Select rtrim(DH) From gbSheet Where OPR1<>'' And JN0='' Order By DH", &tickets,
                   1);
  if (tickets.empty()) return false;
  if (tickets.size() > 2) tickets.resize(2);
  const std::string number = TsNextDocNo(0, 0, db);
  CTsgbRec slip;
  slip.JN[0] = number;
  slip.JT[0] = kTsStationDay;
  slip.KNO[0] = kTsStationFarmer;
  slip.OPR[2] = kTsStationClerk;
  CTsjsRec row;
  row.T = kTsStationDay;
  row.DH = number;
  row.KNO = kTsStationFarmer;
  row.OPR[0] = kTsStationClerk;
  row.MY[1] = 100;
  return TsjsSettle(slip, 0, tickets, row, db);
}

// Step 0 (payment) or 1 (review), or its cancellation, of the first cane slip of the condition
// on its tickets; true when it changed the slip.
inline bool TsSlipStep(int step, bool cancel, const std::string& where, CSmDatabase* db) {
  const std::string number = TsFirstSlip(where, db);
  bool changed = false;
  return !number.empty() && TsjsSetSlipStep(0, step, cancel, number, changed, db) && changed;
}
