// Test support for users working at once: connections of other program instances, work run on them in
// parallel threads, and the stock's bounds and movement log read back.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tests/app/ScreenFixture.h"

class TADOCommand;
class TADOConnection;

class AtOnceTest : public ScreenTest {
 protected:
  // A connection of another program instance, logged in as milena, or as login with its password.
  std::unique_ptr<TADOConnection> Instance();
  std::unique_ptr<TADOConnection> Instance(const std::string& login, const std::string& password);
  // Runs work(i) for i in [0, n) on n threads, each with its own connection and command; answers the
  // messages of what they raised other than a warehouse refusal.
  std::string InParallel(int n, const std::function<void(int, TADOConnection*, TADOCommand*)>& work);
  // Sums of count/reserve of warehouse, item and colour over their rows.
  std::string Held(int warehouse, int item, int colour);
  // Stock rows whose count or reserve left its bounds.
  std::string BrokenStockRows();
  // Log rows whose balance is not the running sum of their warehouse's and item's changes, and
  // warehouses and items whose stock is not the sum of their log: "0/0" when the log is true.
  std::string LogFaults();
};
