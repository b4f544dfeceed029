#pragma once
// The application logged in to a server year of its own through the relay between the driver and
// the server, for the tests of a connection that is cut or falls silent: the year holds one
// ticket, N=1 '甘蔗'.
#include <gtest/gtest.h>

#include <string>

#include "core/SmDatabase.h"
#include "tests/admin/test_admin_fixture.h"
#include "tests/common/SmPgRelay.h"
#include "tests/common/SmTestMain.h"

class RelayedFileTest : public AdminFileTest {
 protected:
  void SetUp() override {
    m_app.m_dataTypes = {&m_tickets};
    AdminFileTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_relay.Started()) << "the relay " << SM_PG_RELAY << " did not start";
    m_name = m_db->GetFileName();
    ASSERT_TRUE(m_db->Open(m_name, m_relay.Login())) << m_db->LastError();
    ASSERT_TRUE(m_db->ExecuteSQL("Update SysTab Set AN='ID42'"));
    ASSERT_TRUE(m_db->ExecuteSQL("Insert Into Ticket(N,T) Values(1,'甘蔗')"));
    SmResetMessages();
  }

  // What the server holds, read past the relay.
  std::string Held(const std::string& query) const { return SmServerRows(m_name, query); }
  // The clerk's next command: the program has waited for him since the last one.
  static void NextCommand() {
    SmEndCommand();
    SmResetMessages();
  }

  CSmTicketModule m_tickets;
  CSmPgRelay m_relay;
  std::string m_name;
};
