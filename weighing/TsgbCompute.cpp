// The money arithmetic of a ticket: net weights, base amounts, the ticket items by their
// formulas, totals and prices.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "cane/TsAdrRec.h"
#include "cane/TsCaneContext.h"
#include "cane/TsDriverRec.h"
#include "cane/TsItems.h"
#include "cane/TsNH.h"
#include "cane/TsParams.h"
#include "core/SmDatabase.h"
#include "core/SmNumber.h"
#include "core/SmQuery.h"
#include "core/SmString.h"
#include "core/SmVarCaculate.h"
#include "weighing/TsgbRec.h"
#include "weighing/TsgbStore.h"

namespace {

// A load limit as the driver card stores it; the open end of an empty one.
std::string LoadLimit(const std::string& stored, const char* open) {
  const std::string text = TrimChars(stored);
  return text.empty() ? open : text;
}

void ReplaceLinkParams(std::string& text, const char* prefix, const double (&cs)[4]) {
  for (int j = 0; j < 4; ++j)
    text = ReplaceAll(text, FormatStr("%s%d", prefix, j + 1), FormatStr("%.4lf", cs[j]));
}

// The record of `code` in `cache`, loaded the first time it is asked for; none when it is not
// on file.
template <class Rec, class Load>
const Rec* Cached(std::unordered_map<std::string, std::optional<Rec>>& cache,
                  const std::string& code, Load load) {
  auto [found, added] = cache.try_emplace(code);
  if (added) found->second = load();
  return found->second ? &*found->second : nullptr;
}

// The codes of `tickets` in KNO<index> that `cache` holds nothing of yet, each once.
template <class Cache>
std::vector<std::string> CodesToLoad(std::span<const CTsgbRec> tickets, int index,
                                     const Cache& cache) {
  std::vector<std::string> codes;
  for (const CTsgbRec& ticket : tickets) {
    const std::string& code = ticket.KNO[index];
    if (!code.empty() && !cache.contains(code)) codes.push_back(code);
  }
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  return codes;
}

// Loads the records of `codes` into `cache` with `select` ("Select ... From table" of `numbers`
// number and `texts` text columns, the code the text at `codeAt`), each found by its code alone
// as the records' own loads find it; a code the statement does not find is kept as not on file.
template <class Rec, class Read>
void LoadCodes(CSmDatabase* db, std::unordered_map<std::string, std::optional<Rec>>& cache,
               const std::vector<std::string>& codes, const std::string& select, int numbers,
               int texts, int codeAt, Read read) {
  if (codes.empty()) return;
  std::string list;
  for (const std::string& code : codes)
    list += (list.empty() ? "'" : ",'") + db->SqlText(code) + "'";
  CSmQuery query(0, numbers, texts, db);
  query.SetFetch(SmFetch::Whole);  // a batch's codes at most: no server cursor to declare and close
  if (!query.Open(select + " Where KNO In (" + list + ")")) return;  // it has said why
  for (; !query.IsEOF(); query.MoveNext()) cache.try_emplace(query.GetString(codeAt), read(query));
  if (query.ReadFailed()) return;
  for (const std::string& code : codes) cache.try_emplace(code);  // not on file
}

// The variables of a ticket's formulas, in the order FormulaText writes them in: the ticket's
// own ten, then those of its farmer, driver and place.
constexpr std::string_view kVariableNames[CTsgbItemCalc::kVariables] = {
    "#mz",   "#pz",   "#zz",   "#zb",  "#sl",  "#ysl",  "#djz",  "#djy",  "#jez",  "#jey", "#ncs1",
    "#ncs2", "#ncs3", "#ncs4", "#xzx", "#xzs", "#ccs1", "#ccs2", "#ccs3", "#ccs4", "#yj"};
constexpr int kTicketVariables = 10;
constexpr int kFarmerVariables = 14;  // #ncs1-#ncs4 before it
constexpr int kDriverVariables = 16;  // #xzx, #xzs
constexpr int kPlaceLinks = 20;       // #ccs1-#ccs4, then #yj

// The value with that many decimals, as "%.*lf" writes it, without the cost of a format.
std::string Fixed(double value, int decimals) {
  char buf[400];  // room for the largest double with its decimals
  const auto r = decimals < 0 ? std::to_chars_result{buf, std::errc::invalid_argument}
                              : std::to_chars(buf, buf + sizeof buf, value,
                                              std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : FormatStr("%.*lf", decimals, value);
}

// One of the ticket's own variables and the decimals FormulaText writes it with.
std::pair<double, int> TicketValue(const CTsgbRec& rec, int v) {
  const int qty = TsGetQtyPrecision();
  switch (v) {
    case 0:
      return {rec.MU[0], qty};
    case 1:
      return {rec.MU[1], qty};
    case 2:
      return {rec.MU[2], 4};
    case 3:
      return {rec.MU[3], 4};
    case 4:
      return {rec.GetWeight(0), 4};
    case 5:
      return {rec.GetWeight(1), 4};
    case 6:
      return {rec.PR[0], 2};
    case 7:
      return {rec.PR[1], 2};
    case 8:
      return {rec.MY[0], 2};
    default:
      return {rec.MY[6], 2};
  }
}

// Characters that end a name and a number alike where the evaluator reads a formula, and the
// comma between the arguments of a function: a value written in stays one token there.
bool EndsToken(char c) {
  return std::strchr(" \t+-*/)]^!=<&|>,", c) != nullptr;
}
// Characters after which a value written in starts a token of its own.
bool StartsToken(char c) {
  return std::strchr(" \t+-/%*()[]^&|!=<>,", c) != nullptr;
}

// The variable whose name starts at `at` (a "#") as a token of its own; -1 when none does.
int VariableAt(const std::string& text, size_t at) {
  if (at > 0 && !StartsToken(text[at - 1])) return -1;
  for (int v = 0; v < CTsgbItemCalc::kVariables; ++v) {
    const size_t length = kVariableNames[v].size();
    if (text.compare(at, length, kVariableNames[v]) != 0) continue;
    if (at + length == text.size() || EndsToken(text[at + length])) return v;
  }
  return -1;
}

// Whether the name at `at` stands right after a sign ("-#sl", "2*-#sl"): a negative value
// written in there makes two signs in a row, which the evaluator does not read.
bool AfterSign(const std::string& text, size_t at) {
  const size_t sign = text.find_last_not_of(" \t", at == 0 ? 0 : at - 1);
  if (at == 0 || sign == std::string::npos || !std::strchr("+-!", text[sign])) return false;
  const size_t before = sign == 0 ? std::string::npos : text.find_last_not_of(" \t", sign - 1);
  return before == std::string::npos || std::strchr("+-*/%^(&|!=<>[,", text[before]) != nullptr;
}

// Whether every function the formula calls is one the evaluator has itself: the others are the
// application's, which read their arguments without the ticket's variables.
bool CallsBuiltInsOnly(const std::string& text) {
  static const char* const kBuiltIn[] = {"iif",   "caseif", "caseone", "strrepl",  "formatcode",
                                         "round", "len",    "val",     "str",      "left",
                                         "right", "trim",   "triml",   "trimr",    "date",
                                         "day",   "money",  "num",     "changeday"};
  for (size_t open = text.find_first_of("(["); open != std::string::npos;
       open = text.find_first_of("([", open + 1)) {
    size_t start = open;
    while (start > 0 && !StartsToken(text[start - 1]) && text[start - 1] != '"') --start;
    const std::string name = text.substr(start, open - start);
    if (name.empty() || CCaculate::IsMathFunction(name)) continue;
    if (std::find(std::begin(kBuiltIn), std::end(kBuiltIn), name) == std::end(kBuiltIn))
      return false;
  }
  return true;
}

// Whether a value reads as the same number written into a formula as through a variable: digits
// first, at most six decimals (what the evaluator keeps of a number it works out), a minus sign
// at most before them.
bool ReadsAsNumber(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const size_t point = text.find('.');
  if (point != std::string_view::npos && text.size() - point - 1 > 6) return false;
  return IsNumberText(text, -1, -1) && text.find_first_not_of("0123456789.") == text.npos;
}

// The evaluator of the formulas that read the ticket through variables: it answers the values
// CTsgbItemCalc took for the ticket and hands every other variable, and every function it does
// not have, to the program's evaluator.
class CTsgbItemVars : public CCaculate {
 public:
  using Values = std::array<std::optional<std::string>, CTsgbItemCalc::kVariables>;

  const CCaculateClass* GetRuntimeClass() const override {
    static const CCaculateClass kClass{"CTsgbItemVars", &CreateCaculateObject<CTsgbItemVars>};
    return &kClass;
  }
  int EvalVariable(const std::string& name, std::string& result, int& type) override {
    for (int v = 0; v < CTsgbItemCalc::kVariables; ++v) {
      if (name != kVariableNames[v] || !(*m_values)[v]) continue;
      result = *(*m_values)[v];
      type = CAC_NUMBER;
      return 1;
    }
    return Handed(m_inner->EvalVariable(name, result, type));
  }
  int EvalFunction(const std::string& name, const std::string& args, std::string& result,
                   int& type) override {
    return Handed(m_inner->EvalFunction(name, args, result, type));
  }
  void CopyContextTo(CCaculate& target) override {
    auto& nested = static_cast<CTsgbItemVars&>(target);
    nested.m_inner = m_inner;
    nested.m_values = m_values;
  }

  CSmVarCaculate* m_inner = nullptr;
  const Values* m_values = nullptr;

 private:
  int Handed(int answer) {
    if (answer == 0) TakeErrorFrom(*m_inner);
    return answer;
  }
};

}  // namespace

double CTsgbRec::GetWeight(int kind) const {
  if (kind == 1 && TsGetFreightNetOfImpurity() != 1) return MU[0] - MU[1];
  return MU[0] - MU[1] - MU[2];
}

double CTsgbRec::GetTotal(int kind) const {
  double total = MY[TsTicketMoneyColumn(kind, -1)];
  for (int i = 0; i < TsGetItemCount(0); ++i)
    total += TsGetTicketItemSign(kind, i) * MY[TsTicketMoneyColumn(kind, i)];
  return total;
}

double CTsgbRec::SumItems(int kind, int category) const {
  double sum = 0;
  for (int n = 0; n < TsGetKindItemCount(kind, 0, category, 0); ++n) {
    const int item = TsGetKindItemIndex(kind, 0, category, 0, n);
    sum += TsGetTicketItemSign(kind, item) * MY[TsTicketMoneyColumn(kind, item)];
  }
  return sum;
}

double CTsgbRec::BaseAmount(int kind) const {
  return RoundTo(GetWeight(kind) * PR[kind], 2);
}

void CTsgbRec::SetBaseAmounts(bool tare) {
  for (int k = 0; k < 2; ++k) MY[TsTicketMoneyColumn(k, -1)] = tare ? BaseAmount(k) : 0;
}

bool CTsgbRec::Recompute(const CTsgbRec& before, bool tare, CSmDatabase* db) {
  const auto moved = [](double a, double b) { return std::fabs(a - b) > 1e-7; };
  const auto fromRatio = [](const CTsgbRec& rec) {
    return RoundTo((rec.MU[0] - rec.MU[1]) * rec.MU[3] * 0.01, TsGetQtyPrecision());
  };
  // The impurity the ratio gave follows the gross and the tare weight; one typed over it stays.
  const bool weighed = moved(MU[0], before.MU[0]) || moved(MU[1], before.MU[1]);
  const bool derived = !moved(MU[2], before.MU[2]) && !moved(before.MU[2], fromRatio(before));
  if (moved(MU[3], before.MU[3]) || (weighed && derived)) MU[2] = fromRatio(*this);
  SetBaseAmounts(tare);
  bool changed = false;
  for (int k = 0; k < 4; ++k) changed = changed || moved(MU[k], before.MU[k]);
  for (int k = 0; k < 2; ++k) {
    const int base = TsTicketMoneyColumn(k, -1);
    changed = changed || moved(PR[k], before.PR[k]) || moved(MY[base], before.MY[base]);
  }
  if (changed && tare) ComputeItems(db);
  return changed;
}

void CTsgbRec::SetPrice(bool add, int kind, double price, CSmDatabase* db) {
  CTsgbItemCalc calc(TsCaneContextFromApp(db));
  SetPrice(add, kind, price, calc);
}

void CTsgbRec::SetPrice(bool add, int kind, double price, CTsgbItemCalc& calc) {
  PR[kind] = add ? PR[kind] + price : price;
  MY[TsTicketMoneyColumn(kind, -1)] = BaseAmount(kind);
  // The items of a kind already on a slip are what the slip paid: they stay.
  for (int k = 0; k < 2; ++k) {
    if (!JN[k].empty()) continue;
    for (int item = 0; item < TsGetItemCount(0); ++item) calc.Compute(*this, k, item);
  }
}

void CTsgbRec::ComputeItems(CSmDatabase* db) {
  ComputeItems(TsCaneContextFromApp(db));
}

void CTsgbRec::ComputeItems(const TsCaneContext& context) {
  CTsgbItemCalc calc(context);
  for (int kind = 0; kind < 2; ++kind)
    for (int item = 0; item < TsGetItemCount(0); ++item) calc.Compute(*this, kind, item);
}

void CTsgbRec::ComputeItem(int kind, int item, CSmDatabase* db) {
  CTsgbItemCalc(TsCaneContextFromApp(db)).Compute(*this, kind, item);
}

// ---------------------------------------------------------------- CTsgbPricingRead

CTsgbPricingRead::CTsgbPricingRead(std::vector<int> amounts, CSmDatabase* db)
    : m_amounts(std::move(amounts)),
      m_server(db->OnPostgres()),
      m_texts(m_server ? 7 : 6),
      m_query(0, m_server ? 0 : 6 + static_cast<int>(m_amounts.size()), m_texts + 1, db) {}

std::string CTsgbPricingRead::Columns() const {
  std::vector<std::string> numbers{"MU0", "MU1", "MU2", "MU3", "PR0", "PR1"};
  for (int i : m_amounts) numbers.push_back(FormatStr("MY%d", i));
  const std::string texts = "DH,JN0,JN1,KNO0,KNO1,KNO2";
  if (!m_server) return JoinTexts(numbers, ",") + "," + texts + ",rowid";
  // A null reads as 0 here as it does as a column of its own.
  for (std::string& n : numbers) n = "Coalesce(" + n + ",0)";
  return "concat_ws(' '," + JoinTexts(numbers, ",") + ")," + texts + ",ctid";
}

bool CTsgbPricingRead::Open(const std::string& where) {
  return m_query.Open("Select " + Columns() + " From gbSheet " + where +
                      (m_server ? " For Update" : ""));
}

void CTsgbPricingRead::Read(CTsgbRec& ticket) {
  ticket.MY.resize(12);
  if (m_server) {
    ReadPacked(ticket);
    return;
  }
  for (int i = 0; i < 4; ++i) ticket.MU[i] = m_query.GetDouble(i);
  for (int k = 0; k < 2; ++k) ticket.PR[k] = m_query.GetDouble(4 + k);
  int at = 6;
  for (int i : m_amounts) ticket.MY[i] = m_query.GetDouble(at++);
  ticket.DH = m_query.GetString(0);
  for (int k = 0; k < 2; ++k) ticket.JN[k] = m_query.GetString(1 + k);
  for (int k = 0; k < 3; ++k) ticket.KNO[k] = m_query.GetString(3 + k);
}

void CTsgbPricingRead::ReadPacked(CTsgbRec& ticket) {
  const std::string& numbers = m_query.GetString(0);
  const char* at = numbers.data();
  const char* const end = at + numbers.size();
  const auto next = [&] {
    double v = 0;
    while (at < end && *at == ' ') ++at;
    at = std::from_chars(at, end, v).ptr;
    return v;
  };
  for (int i = 0; i < 4; ++i) ticket.MU[i] = next();
  for (int k = 0; k < 2; ++k) ticket.PR[k] = next();
  for (int i : m_amounts) ticket.MY[i] = next();
  ticket.DH = m_query.GetString(1);
  for (int k = 0; k < 2; ++k) ticket.JN[k] = m_query.GetString(2 + k);
  for (int k = 0; k < 3; ++k) ticket.KNO[k] = m_query.GetString(4 + k);
}

// ---------------------------------------------------------------- CTsgbItemCalc

CTsgbItemCalc::CTsgbItemCalc(const TsCaneContext& context)
    : m_db(context.db), m_evaluator(context.NewEvaluator()) {
  m_evaluator->m_db = context.db;
  auto hooked = std::make_unique<CTsgbItemVars>();
  hooked->m_inner = m_evaluator.get();
  hooked->m_values = &m_values;
  m_hooked = std::move(hooked);
  for (int kind = 0; kind < 2; ++kind) {
    for (int item = 0; item < kItemFormulas; ++item) {
      m_formulas[kind][item] = ReadFormula(TsGetTicketItemFormula(kind, item));
      const std::string& text = m_formulas[kind][item].text;
      for (int v = kTicketVariables; v < kVariables; ++v) {
        if (text.find(kVariableNames[v]) == std::string::npos) continue;
        m_readsMaster[v < kFarmerVariables ? 0 : v < kDriverVariables ? 1 : 2] = true;
      }
    }
  }
}

CTsgbItemCalc::~CTsgbItemCalc() = default;

CTsgbItemCalc::Formula CTsgbItemCalc::ReadFormula(const std::string& text) const {
  Formula formula;
  formula.text = text;
  formula.hooked = text.find('"') == std::string::npos && CallsBuiltInsOnly(text);
  for (size_t at = text.find('#'); formula.hooked && at != std::string::npos;
       at = text.find('#', at + 1)) {
    const int v = VariableAt(text, at);
    formula.hooked = v >= 0;
    formula.afterSign = formula.afterSign || AfterSign(text, at);
    if (v >= 0 && std::find(formula.reads.begin(), formula.reads.end(), v) == formula.reads.end())
      formula.reads.push_back(v);
  }
  return formula;
}

bool CTsgbItemCalc::TakeValue(const CTsgbRec& rec, int v) {
  std::optional<std::string>& value = m_values[v];
  value.reset();
  // A number written with at most six decimals reads back as itself.
  const auto number = [&](double x, int decimals) {
    if (!std::isfinite(x) || decimals < 0 || decimals > 6) return false;
    value = Fixed(x, decimals);
    return true;
  };
  if (v < kTicketVariables) {
    const auto [x, decimals] = TicketValue(rec, v);
    return number(x, decimals);
  }
  if (v < kFarmerVariables) {
    const Farmer* farmer = rec.KNO[0].empty() ? nullptr : FindFarmer(rec.KNO[0]);
    return !farmer || number(farmer->cs[v - kTicketVariables], 4);
  }
  if (v < kDriverVariables) {
    const Driver* driver = rec.KNO[1].empty() ? nullptr : FindDriver(rec.KNO[1]);
    if (driver) value = v == kFarmerVariables ? driver->low : driver->high;
    return !driver || driver->numbers;
  }
  const Place* place = rec.KNO[2].empty() ? nullptr : FindPlace(rec.KNO[2]);
  return !place || number(v < kPlaceLinks ? place->cs[v - kDriverVariables] : place->jl, 4);
}

bool CTsgbItemCalc::TakeValues(const CTsgbRec& rec, const Formula& formula) {
  for (int v : formula.reads) {
    if (!TakeValue(rec, v)) return false;
    if (formula.afterSign && m_values[v] && m_values[v]->front() == '-') return false;
  }
  return true;
}

void CTsgbItemCalc::Compute(CTsgbRec& rec, int kind, int item) {
  if (kind < 0 || kind > 1 || item < 0 || item >= kItemFormulas) return;
  const Formula& formula = m_formulas[kind][item];
  if (formula.text.empty()) return;
  double value = 0;
  const bool read = formula.hooked && TakeValues(rec, formula)
                        ? m_hooked->EvalDouble(formula.text, value)
                        : m_evaluator->EvalDouble(FormulaText(rec, formula.text), value);
  if (!read) return;
  rec.MY[TsTicketMoneyColumn(kind, item)] = RoundTo(value, 2);
}

void CTsgbItemCalc::LoadMasterData(std::span<const CTsgbRec> tickets) {
  if (m_readsMaster[0]) {
    LoadCodes(m_db, m_farmers, CodesToLoad(tickets, 0, m_farmers),
              "Select cs0,cs1,cs2,cs3,KNO From NHDir", 4, 1, 0, [](CSmQuery& query) {
                return Farmer{{query.GetDouble(0), query.GetDouble(1), query.GetDouble(2),
                               query.GetDouble(3)}};
              });
  }
  if (m_readsMaster[1]) {
    LoadCodes(m_db, m_drivers, CodesToLoad(tickets, 1, m_drivers),
              "Select KNO,rtrim(WG0),rtrim(WG1) From DriverDir", 0, 3, 0,
              [](CSmQuery& query) { return DriverOf(query.GetString(1), query.GetString(2)); });
  }
  if (m_readsMaster[2]) {
    LoadCodes(m_db, m_places, CodesToLoad(tickets, 2, m_places),
              "Select cs0,cs1,cs2,cs3,jl,KNO From AdrDir", 5, 1, 0, [](CSmQuery& query) {
                return Place{{query.GetDouble(0), query.GetDouble(1), query.GetDouble(2),
                              query.GetDouble(3)},
                             query.GetDouble(4)};
              });
  }
}

bool CTsgbItemCalc::HasFormula(int kind, int item) const {
  return kind >= 0 && kind <= 1 && item >= 0 && item < kItemFormulas &&
         !m_formulas[kind][item].text.empty();
}

std::string CTsgbItemCalc::FormulaText(const CTsgbRec& rec, const std::string& formula) {
  std::string text = formula;
  // Only the variables the formula uses are written out.
  for (int v = 0; v < kTicketVariables; ++v) {
    if (text.find(kVariableNames[v]) != std::string::npos)
      text = ReplaceAll(text, kVariableNames[v], std::apply(Fixed, TicketValue(rec, v)));
  }
  if (text.find("#ncs") != std::string::npos && !rec.KNO[0].empty()) {
    if (const Farmer* farmer = FindFarmer(rec.KNO[0])) ReplaceLinkParams(text, "#ncs", farmer->cs);
  }
  const bool limits =
      text.find("#xzx") != std::string::npos || text.find("#xzs") != std::string::npos;
  if (limits && !rec.KNO[1].empty()) {
    if (const Driver* driver = FindDriver(rec.KNO[1])) {
      text = ReplaceAll(text, "#xzx", driver->low);
      text = ReplaceAll(text, "#xzs", driver->high);
    }
  }
  const bool place =
      text.find("#ccs") != std::string::npos || text.find("#yj") != std::string::npos;
  if (place && !rec.KNO[2].empty()) {
    if (const Place* adr = FindPlace(rec.KNO[2])) {
      ReplaceLinkParams(text, "#ccs", adr->cs);
      text = ReplaceAll(text, "#yj", FormatStr("%.4lf", adr->jl));
    }
  }
  return text;
}

CTsgbItemCalc::Driver CTsgbItemCalc::DriverOf(const std::string& wg0, const std::string& wg1) {
  Driver driver{LoadLimit(wg0, "-1000000000"), LoadLimit(wg1, "1000000000")};
  driver.numbers = ReadsAsNumber(driver.low) && ReadsAsNumber(driver.high);
  return driver;
}

const CTsgbItemCalc::Farmer* CTsgbItemCalc::FindFarmer(const std::string& code) {
  return Cached(m_farmers, code, [&]() -> std::optional<Farmer> {
    CNH farmer(m_db, code);
    if (farmer.Load(0) <= 0) return std::nullopt;
    return Farmer{{farmer.cs[0], farmer.cs[1], farmer.cs[2], farmer.cs[3]}};
  });
}

const CTsgbItemCalc::Driver* CTsgbItemCalc::FindDriver(const std::string& code) {
  return Cached(m_drivers, code, [&]() -> std::optional<Driver> {
    CTsDriverRec driver;
    if (TsDriverLoad(driver, code, m_db) <= 0) return std::nullopt;
    return DriverOf(driver.WG0, driver.WG1);
  });
}

const CTsgbItemCalc::Place* CTsgbItemCalc::FindPlace(const std::string& code) {
  return Cached(m_places, code, [&]() -> std::optional<Place> {
    CTsAdrRec adr;
    if (TsAdrLoad(adr, code, m_db) <= 0) return std::nullopt;
    return Place{{adr.cs[0], adr.cs[1], adr.cs[2], adr.cs[3]}, adr.jl};
  });
}
