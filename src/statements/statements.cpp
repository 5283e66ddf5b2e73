/*
 * Turns the debit and credit sums read for a period into the rows of four statements. An account's
 * lines are first split into those of earlier fiscal years, those of the fiscal year before the
 * period and those in the period; each statement takes the parts it needs and nets them to one
 * side. The income statement and the balance sheet can set a second period beside the first, so
 * they calculate with one figure per period, while the trial balance and the monthly trend read a
 * single period. Rows are appended in the order they are shown, and nothing is kept between calls.
 */
#include "statements/statements.h"

#include "bookkeeping/categories.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace statements {

namespace {

// These are compared as plain text with the accounts' categories and with
// bookkeeping::categories(). A different spelling here would, for example, drop the 繰越利益 row from
// the trial balance.
const QString ASSETS = QStringLiteral("資産");
const QString LIABILITIES = QStringLiteral("負債");
const QString NET_ASSETS = QStringLiteral("純資産");
const QString REVENUE = QStringLiteral("収益");
const QString EXPENSES = QStringLiteral("費用");

// These accounts start again from zero with each fiscal year and reach the balance sheet as profit
// rather than as balances.
bool is_income(const QString& category) {
    return category == REVENUE || category == EXPENSES;
}

// One figure per period shown: this period's, then the previous one's when compared.
using Figures = std::vector<Money>;

// Runs over the length of a, so b needs at least as many periods. Totals therefore start from
// Compared::zero(); an empty a would stay empty and lose the figures.
Figures& operator+=(Figures& a, const Figures& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

Figures operator-(const Figures& a, const Figures& b) {
    Figures out = a;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] -= b[i];
    return out;
}

Figures negated(const Figures& a) {
    Figures out = a;
    for (auto& value : out)
        value = -value;
    return out;
}

// An account that is 0 now but had an amount in the previous period is not all zero, so it keeps
// its row in a comparison.
bool all_zero(const Figures& figures) {
    return std::all_of(figures.begin(), figures.end(), [](const Money& m) { return m.is_zero(); });
}

// This period's figure alone, or 当期, 前期 and 増減.
std::vector<std::optional<Money>> cells_of(const Figures& figures) {
    // The list must hold one or two figures. With 500 now and 300 before, the cells are 500, 300
    // and 200.
    if (figures.size() == 1) return {figures[0]};
    return {figures[0], figures[1], figures[0] - figures[1]};
}

// Must give as many headers as cells_of gives cells: one, or three when compared.
QStringList amount_columns(bool compared, const QString& single) {
    if (!compared) return {single};
    return {QStringLiteral("当期"), QStringLiteral("前期"), QStringLiteral("増減")};
}

// Appends to a vector owned elsewhere, which must outlive this object. The trial balance also
// inserts into the same vector directly, and the rows stay in the order of the calls.
class RowList {
  public:
    explicit RowList(std::vector<StatementRow>& rows) : rows_(rows) {}

    void add(RowKind kind, const QString& label, int indent,
             std::vector<std::optional<Money>> cells, bool red = false) {
        rows_.push_back({kind, label, indent, std::move(cells), red});
    }
    void add_figures(RowKind kind, const QString& label, int indent, const Figures& figures) {
        add(kind, label, indent, cells_of(figures));
    }

  private:
    std::vector<StatementRow>& rows_;
};

// An account's lines netted against a side: credit − debit on the credit side.
Money net(const SideSums& sums, bool debit_side) {
    // A debit of 300 and a credit of 1,000 give 700 on the credit side and -700 on the debit side.
    const Money debit = Money::of(sums.debit);
    const Money credit = Money::of(sums.credit);
    return debit_side ? debit - credit : credit - debit;
}

// An account's lines before the period (split at the fiscal year's first day) and in it.
struct AccountTotals {
    // With a fiscal year from April and a period from July to September, lines up to March belong
    // here, April to June in year_to_start and the rest in period.
    SideSums earlier_years;
    SideSums year_to_start;
    SideSums period;

    // The opening of 資産, 負債 and 純資産 accounts, whose balances run on from one fiscal year to the
    // next.
    SideSums before() const {
        SideSums all = earlier_years;
        all.add(year_to_start);
        return all;
    }
    // Leaves out the earlier years, so that this profit and the one taken from earlier_years can
    // be added without counting a line twice.
    SideSums year_to_end() const {
        SideSums all = year_to_start;
        all.add(period);
        return all;
    }
    SideSums to_end() const {
        SideSums all = before();
        all.add(period);
        return all;
    }
};

using Part = SideSums (*)(const AccountTotals&);

// The result runs parallel to sums.accounts, and the other functions rely on the shared index. The
// two lists of earlier sums may be shorter or empty; accounts beyond their end keep default sums.
std::vector<AccountTotals> totals_of(const PeriodSums& sums) {
    std::vector<AccountTotals> totals(sums.accounts.size());
    for (std::size_t i = 0; i < totals.size(); ++i) {
        if (i < sums.earlier_years.size()) totals[i].earlier_years = sums.earlier_years[i];
        if (i < sums.year_to_start.size()) totals[i].year_to_start = sums.year_to_start[i];
    }
    // A cell names its account by its index in sums.accounts, not by its code, and the index is
    // used unchecked. The cells of all months are added together here.
    for (const MonthCell& cell : sums.cells)
        totals[static_cast<std::size_t>(cell.account)].period.add(cell.sums);
    return totals;
}

// 収益 − 費用 over one part of the accounts' lines.
Money profit_of(const std::vector<StatementAccount>& accounts,
                const std::vector<AccountTotals>& totals, Part part) {
    Money total;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        // Expenses are netted on the credit side too, so they come out negative and adding is
        // enough: a revenue credit of 1,000 and an expense debit of 600 give 1,000 + (-600) = 400.
        if (is_income(accounts[i].category)) total += net(part(totals[i]), false);
    }
    return total;
}

// The periods compared, each account's totals found by its code in each.
class Compared {
  public:
    // Keeps a reference to current, which must outlive this object; previous is read during
    // construction and not needed afterwards.
    Compared(const PeriodSums& current, const PeriodSums* previous) : current_(current) {
        periods_.push_back(totals_of(current));
        if (!previous) return;
        QHash<std::int64_t, std::size_t> index;
        for (std::size_t i = 0; i < previous->accounts.size(); ++i)
            index.insert(previous->accounts[i].code, i);
        const auto previous_totals = totals_of(*previous);
        // The previous totals are put in the order of the current accounts, so that one index
        // serves both periods. An account new in this period keeps empty sums for the previous
        // one. Both periods should list the same accounts, since one found only in previous gets
        // no slot.
        std::vector<AccountTotals> aligned(current.accounts.size());
        for (std::size_t i = 0; i < aligned.size(); ++i) {
            const auto found = index.constFind(current.accounts[i].code);
            if (found != index.constEnd()) aligned[i] = previous_totals[*found];
        }
        periods_.push_back(std::move(aligned));
    }

    const std::vector<StatementAccount>& accounts() const { return current_.accounts; }
    bool compared() const { return periods_.size() > 1; }
    // The length, one zero per period, decides how many periods a total built on it covers.
    Figures zero() const { return Figures(periods_.size()); }

    // f of the account's totals in each period.
    Figures of(std::size_t account, const std::function<Money(const AccountTotals&)>& f) const {
        Figures out;
        for (const auto& period : periods_)
            out.push_back(f(period[account]));
        return out;
    }

    // 収益 − 費用 over one part of the lines, in each period.
    Figures profit(Part part) const {
        Figures out;
        for (const auto& period : periods_)
            out.push_back(profit_of(accounts(), period, part));
        return out;
    }

  private:
    const PeriodSums& current_;
    // The first entry is this period, the second, if there is one, the previous period; both are
    // indexed like current_.accounts.
    std::vector<std::vector<AccountTotals>> periods_;
};

// Accounts sharing a subcategory, in the order of their lowest code; figures on the group's side.
struct Group {
    QString name;
    // Chosen once for the whole group, so an account whose balance lies on the other side shows a
    // negative figure.
    bool debit_side = false;
    // Indexes into Compared::accounts(), parallel to figures. Accounts with 0 in each period are
    // in neither list.
    std::vector<std::size_t> accounts;
    std::vector<Figures> figures;
    Figures total;
};

// A 費用 account without a subcategory falls under その他の費用. Groups are matched by this name alone, so
// 収益 and 費用 accounts with the same subcategory share one group.
QString group_name(const StatementAccount& account) {
    return account.subcategory.isEmpty() ? QStringLiteral("その他の") + account.category
                                         : account.subcategory;
}

using SideOf = std::function<bool(const QString& group, const StatementAccount& first)>;
using AmountOf = std::function<Money(const AccountTotals&, bool debit_side)>;

// Makes a group when its first account is met, and side_of sees that account only. The order of
// the groups and the side of a mixed one thus follow the order of the accounts.
std::vector<Group> group_accounts(const Compared& data,
                                  const std::function<bool(const StatementAccount&)>& include,
                                  const SideOf& side_of, const AmountOf& amount_of) {
    std::vector<Group> groups;
    // Holds indexes rather than pointers, because adding a group can move the others in memory.
    QHash<QString, std::size_t> position;
    for (std::size_t i = 0; i < data.accounts().size(); ++i) {
        const StatementAccount& account = data.accounts()[i];
        if (!include(account)) continue;
        const QString name = group_name(account);
        auto found = position.constFind(name);
        if (found == position.constEnd()) {
            found = position.insert(name, groups.size());
            groups.push_back({name, side_of(name, account), {}, {}, data.zero()});
        }
        Group& group = groups[*found];
        const Figures figures =
            data.of(i, [&](const AccountTotals& t) { return amount_of(t, group.debit_side); });
        // Figures are already on the group's side, so accounts add up directly. An all-zero
        // account changes nothing here and is then left out of the rows, which can leave a group
        // with no accounts at all.
        group.total += figures;
        if (all_zero(figures)) continue;
        group.accounts.push_back(i);
        group.figures.push_back(figures);
    }
    return groups;
}

void add_group(RowList& rows, const Compared& data, const Group& group, int indent) {
    // Without this check a group whose accounts are all zero would show a heading and a 合計 with
    // nothing between them.
    if (group.accounts.empty()) return;
    rows.add(RowKind::heading, group.name, indent,
             std::vector<std::optional<Money>>(data.compared() ? 3 : 1));
    for (std::size_t k = 0; k < group.accounts.size(); ++k)
        rows.add_figures(RowKind::account, data.accounts()[group.accounts[k]].name, indent + 1,
                         group.figures[k]);
    rows.add_figures(RowKind::subtotal, group.name + QStringLiteral("合計"), indent, group.total);
}

// A profit shown under its own name, or as the loss of the same name with the amount positive;
// this period's sign decides, and the previous period's figure follows the same orientation.
void add_profit(RowList& rows, RowKind kind, const QString& profit, const QString& loss,
                const Figures& figures, int indent = 0) {
    // With -200 now and 500 before, the row takes the loss name and shows 200, -500 and 700. A
    // figure of 0 keeps the profit name.
    const bool is_loss = figures[0].is_negative();
    rows.add_figures(kind, is_loss ? loss : profit, indent, is_loss ? negated(figures) : figures);
}

// An entry has either a group, whose total goes into the running profit, or a null group with the
// two names for the profit printed at that point. In the second case revenue is not used.
struct Stage {
    const char* group;  // a usual subcategory, or none for a staged profit
    bool revenue;
    const char* profit;
    const char* loss;
};

// The order is the calculation: each staged profit prints what the groups above it add up to, so a
// group must stand before the first profit it should affect. No profit follows 法人税等, because
// income_statement ends with its own 当期純利益 row.
constexpr Stage STAGES[] = {
    {"売上高", true, nullptr, nullptr},
    {"売上原価", false, nullptr, nullptr},
    {nullptr, false, "売上総利益", "売上総損失"},
    {"販売費及び一般管理費", false, nullptr, nullptr},
    {nullptr, false, "営業利益", "営業損失"},
    {"営業外収益", true, nullptr, nullptr},
    {"営業外費用", false, nullptr, nullptr},
    {nullptr, false, "経常利益", "経常損失"},
    {"特別利益", true, nullptr, nullptr},
    {"特別損失", false, nullptr, nullptr},
    {nullptr, false, "税引前当期純利益", "税引前当期純損失"},
    {"法人税等", false, nullptr, nullptr},
};

// Needs an exact match of the text. Null means the group has no place among the stages, and its
// side then follows the category of its first account.
const Stage* usual_group(const QString& name) {
    for (const Stage& stage : STAGES) {
        if (stage.group && name == QString::fromUtf8(stage.group)) return &stage;
    }
    return nullptr;
}

}  // namespace

StatementTable trial_balance_sheet(const PeriodSums& sums) {
    StatementTable table{QStringLiteral("勘定科目"),
                         {QStringLiteral("前期繰越"), QStringLiteral("借方"),
                          QStringLiteral("貸方"), QStringLiteral("残高")},
                         {}};
    RowList rows(table.rows);
    const auto totals = totals_of(sums);
    Money grand_debit;
    Money grand_credit;
    // The accounts are gone through once per category, so rows come out by category and, within
    // it, in the order of sums.accounts.
    for (const QString& category : bookkeeping::categories()) {
        const bool debit_normal = bookkeeping::is_debit_balance_account(category);
        // 収益 and 費用 begin again with each fiscal year; the years before are 繰越利益.
        const Part carried = is_income(category)
                                 ? Part([](const AccountTotals& t) { return t.year_to_start; })
                                 : Part([](const AccountTotals& t) { return t.before(); });
        // The four figures are 前期繰越, 借方, 貸方 and 残高, in the order of the columns.
        std::vector<Money> subtotal(4);
        // The rows are collected apart, because the heading goes above them and is wanted only if
        // there is at least one.
        std::vector<StatementRow> accounts;
        RowList account_rows(accounts);
        const auto add_row = [&](const QString& name, const std::vector<Money>& figures) {
            // Tests all four figures: an account debited and credited with 300 ends at 0 but still
            // shows its movements.
            if (all_zero(figures)) return;
            for (std::size_t k = 0; k < 4; ++k)
                subtotal[k] += figures[k];
            account_rows.add(RowKind::account, name, 1,
                             {figures[0], figures[1], figures[2], figures[3]});
        };
        for (std::size_t i = 0; i < sums.accounts.size(); ++i) {
            if (sums.accounts[i].category != category) continue;
            const Money opening = net(carried(totals[i]), debit_normal);
            // An opening of 1,000 with a debit of 300 and a credit of 500 closes at 800 in a debit
            // category and at 1,200 in a credit one.
            const Money closing = opening + net(totals[i].period, debit_normal);
            add_row(sums.accounts[i].name, {opening, Money::of(totals[i].period.debit),
                                            Money::of(totals[i].period.credit), closing});
        }
        // No account holds this profit. The 収益 and 費用 rows open at the fiscal year's start, so
        // without this row the earlier years' lines on them would be missing from the balances. It
        // has no movement in the period, so opening and closing are equal.
        if (category == NET_ASSETS) {
            const Money profit = profit_of(sums.accounts, totals,
                                           [](const AccountTotals& t) { return t.earlier_years; });
            add_row(QStringLiteral("繰越利益"), {profit, Money(), Money(), profit});
        }
        // Nothing is lost from the grand totals, since the subtotal is zero when no row was added.
        if (accounts.empty()) continue;
        rows.add(RowKind::heading, category, 0, std::vector<std::optional<Money>>(4));
        table.rows.insert(table.rows.end(), accounts.begin(), accounts.end());
        rows.add(RowKind::subtotal, QStringLiteral("小計"), 0,
                 {subtotal[0], subtotal[1], subtotal[2], subtotal[3]});
        grand_debit += subtotal[1];
        grand_credit += subtotal[2];
    }
    // 前期繰越 and 残高 stay blank, because each category nets them to its own side and a sum over all
    // of them would mix debit and credit balances.
    rows.add(RowKind::total, QStringLiteral("合計"), 0,
             {std::nullopt, grand_debit, grand_credit, std::nullopt}, grand_debit != grand_credit);
    return table;
}

StatementTable income_statement(const PeriodSums& current, const PeriodSums* previous) {
    const Compared data(current, previous);
    StatementTable table{
        QStringLiteral("勘定科目"), amount_columns(data.compared(), QStringLiteral("金額")), {}};
    RowList rows(table.rows);
    const auto groups = group_accounts(
        data, [](const StatementAccount& a) { return is_income(a.category); },
        [](const QString& name, const StatementAccount& first) {
            // For a usual subcategory the stage decides the side, whatever the account's category.
            // A 費用 account placed under 営業外収益 is thus netted on the credit side and lowers that
            // group's total.
            const Stage* usual = usual_group(name);
            return usual ? !usual->revenue : first.category == EXPENSES;
        },
        [](const AccountTotals& t, bool debit_side) { return net(t.period, debit_side); });
    // Groups whose accounts are all zero count here as well, so the layout depends on the
    // subcategories of the accounts listed and not on the amounts of the period.
    const bool staged = std::any_of(groups.begin(), groups.end(),
                                    [](const Group& g) { return usual_group(g.name) != nullptr; });
    if (staged) {
        // Never reset between stages: 売上高 of 1,000 less 売上原価 of 600 prints 売上総利益 400, and
        // 販売費及び一般管理費 of 250 then leaves 営業利益 150.
        Figures running = data.zero();
        for (const Stage& stage : STAGES) {
            if (!stage.group) {
                add_profit(rows, RowKind::stage, QString::fromUtf8(stage.profit),
                           QString::fromUtf8(stage.loss), running);
                continue;
            }
            for (const Group& group : groups) {
                if (group.name != QString::fromUtf8(stage.group)) continue;
                add_group(rows, data, group, 0);
                // The total of a debit-side group is positive for a cost, so its sign is turned
                // before it is added.
                running += group.debit_side ? negated(group.total) : group.total;
            }
        }
        // Groups outside the stages come after the staged profits and do not enter running. The
        // closing 当期純利益 is taken from the accounts and includes them.
        for (const Group& group : groups) {
            if (!usual_group(group.name)) add_group(rows, data, group, 0);
        }
    } else {
        for (const Group& group : groups)
            add_group(rows, data, group, 0);
        // Summed from the accounts by category and not from the group totals, since a group can
        // hold both 収益 and 費用 under one name.
        Figures revenue = data.zero();
        Figures expenses = data.zero();
        for (std::size_t i = 0; i < data.accounts().size(); ++i) {
            const QString& category = data.accounts()[i].category;
            if (!is_income(category)) continue;
            const bool is_expense = category == EXPENSES;
            (is_expense ? expenses : revenue) +=
                data.of(i, [&](const AccountTotals& t) { return net(t.period, is_expense); });
        }
        rows.add_figures(RowKind::total, QStringLiteral("収益合計"), 0, revenue);
        rows.add_figures(RowKind::total, QStringLiteral("費用合計"), 0, expenses);
    }
    add_profit(rows, RowKind::total, QStringLiteral("当期純利益"), QStringLiteral("当期純損失"),
               data.profit([](const AccountTotals& t) { return t.period; }));
    return table;
}

StatementTable balance_sheet(const PeriodSums& current, const PeriodSums* previous) {
    const Compared data(current, previous);
    StatementTable table{
        QStringLiteral("勘定科目"), amount_columns(data.compared(), QStringLiteral("金額")), {}};
    RowList rows(table.rows);
    const auto blank = std::vector<std::optional<Money>>(data.compared() ? 3 : 1);
    const auto balance_of = [](const AccountTotals& t, bool debit_side) {
        return net(t.to_end(), debit_side);
    };
    Figures liabilities_and_net_assets = data.zero();
    Figures assets = data.zero();
    for (const QString& category : {ASSETS, LIABILITIES, NET_ASSETS}) {
        rows.add(RowKind::section, category + QStringLiteral("の部"), 0, blank);
        // The category alone sets the side here, so an asset account with a credit balance shows a
        // negative figure and lowers 資産合計.
        const auto groups = group_accounts(
            data, [&](const StatementAccount& a) { return a.category == category; },
            [&](const QString&, const StatementAccount&) { return category == ASSETS; },
            balance_of);
        Figures total = data.zero();
        for (const Group& group : groups) {
            add_group(rows, data, group, 1);
            total += group.total;
        }
        // 収益 and 費用 accounts have no rows in the three sections, so their result enters 純資産 here
        // in two parts that together cover each line up to the period's end.
        if (category == NET_ASSETS) {
            // The earlier years' profit is carried; the fiscal year's runs to the period's end.
            const Figures carried =
                data.profit([](const AccountTotals& t) { return t.earlier_years; });
            const Figures profit =
                data.profit([](const AccountTotals& t) { return t.year_to_end(); });
            // Shown even when it is 0, and with its own sign; only 当期純利益 changes its name for a
            // loss.
            rows.add_figures(RowKind::stage, QStringLiteral("繰越利益"), 1, carried);
            add_profit(rows, RowKind::stage, QStringLiteral("当期純利益"),
                       QStringLiteral("当期純損失"), profit, 1);
            total += carried;
            // Adds the signed profit. The sign turned by add_profit is for display, and a loss
            // must still lower the total.
            total += profit;
        }
        rows.add_figures(RowKind::total, category + QStringLiteral("合計"), 0, total);
        (category == ASSETS ? assets : liabilities_and_net_assets) += total;
    }
    rows.add_figures(RowKind::total, QStringLiteral("負債・純資産合計"), 0,
                     liabilities_and_net_assets);
    const Figures difference = assets - liabilities_and_net_assets;
    // One period out of balance is enough for the row, so in a comparison the label can name a
    // difference of 0 while the 前期 cell shows an amount.
    if (!all_zero(difference)) {
        rows.add(RowKind::warning, QStringLiteral("貸借差額: ") + difference[0].grouped(), 0,
                 cells_of(difference), true);
    }
    // Lines on accounts of no known category would otherwise vanish from the statement.
    bool listed = false;
    // These accounts are in no total above. An unknown account debited 500 against cash leaves 資産
    // 500 short, so 貸借差額 shows -500 and the account is listed here.
    for (std::size_t i = 0; i < data.accounts().size(); ++i) {
        const StatementAccount& account = data.accounts()[i];
        if (bookkeeping::category_order(account.category)) continue;
        const Figures figures = data.of(i, [&](const AccountTotals& t) {
            return balance_of(t, bookkeeping::is_debit_balance_account(account.category));
        });
        if (all_zero(figures)) continue;
        if (!listed)
            rows.add(RowKind::heading, QStringLiteral("上記に含まれない科目（カテゴリ不明）"), 0,
                     blank);
        listed = true;
        rows.add_figures(
            RowKind::account,
            account.name + QStringLiteral("（") + account.category + QStringLiteral("）"), 1,
            figures);
    }
    return table;
}

MonthlyTrend monthly_trend(const PeriodSums& sums) {
    MonthlyTrend trend;
    // A negative count is taken as 0, which leaves 合計 as the one column of figures.
    const auto months = static_cast<std::size_t>(std::max(sums.month_count, 0));
    for (std::size_t m = 0; m < months; ++m)
        trend.months.push_back(month_label(sums.first_month + static_cast<int>(m)));
    trend.table.label_header = QStringLiteral("勘定科目");
    for (const QString& month : trend.months)
        trend.table.columns.append(month);
    trend.table.columns.append(QStringLiteral("合計"));

    // Each account's months on its normal side, its total last.
    std::vector<std::vector<Money>> grid(sums.accounts.size());
    for (const MonthCell& cell : sums.cells) {
        const StatementAccount& account = sums.accounts[static_cast<std::size_t>(cell.account)];
        if (!is_income(account.category)) continue;
        auto& line = grid[static_cast<std::size_t>(cell.account)];
        // The extra slot at index months holds the account's total. An account without cells keeps
        // an empty line, which is tested before its row is written.
        if (line.empty()) line.assign(months + 1, Money());
        const Money value = net(cell.sums, account.category == EXPENSES);
        // cell.month counts from 0 at the period's first month and must stay below months, as the
        // next slot is the total.
        line[static_cast<std::size_t>(cell.month)] += value;
        line[months] += value;
    }
    RowList rows(trend.table.rows);
    const auto to_cells = [](const std::vector<Money>& line) {
        return std::vector<std::optional<Money>>(line.begin(), line.end());
    };
    std::vector<Money> totals[2] = {std::vector<Money>(months + 1), std::vector<Money>(months + 1)};
    for (const QString& category : {REVENUE, EXPENSES}) {
        auto& total = totals[category == REVENUE ? 0 : 1];
        for (std::size_t i = 0; i < sums.accounts.size(); ++i) {
            // An account with 500 in one month and -500 in another keeps its row, because the
            // months are tested as well as the total.
            if (sums.accounts[i].category != category || grid[i].empty() || all_zero(grid[i]))
                continue;
            rows.add(RowKind::account, sums.accounts[i].name, 1, to_cells(grid[i]));
            for (std::size_t m = 0; m <= months; ++m)
                total[m] += grid[i][m];
        }
        // Written even when the category has no rows, so that both subtotals appear in each table.
        rows.add(RowKind::subtotal, category + QStringLiteral("合計"), 0, to_cells(total));
    }
    std::vector<Money> net_line(months + 1);
    for (std::size_t m = 0; m <= months; ++m)
        net_line[m] = totals[0][m] - totals[1][m];
    // Keeps this name for a loss too, with a negative amount, since one row can hold months of
    // profit and months of loss.
    rows.add(RowKind::total, QStringLiteral("当期純利益"), 0, to_cells(net_line));
    // Drops the total at the end, so that the three series have one value per entry of
    // trend.months, which the chart uses as their common index.
    trend.revenue.assign(totals[0].begin(), totals[0].end() - 1);
    trend.expense.assign(totals[1].begin(), totals[1].end() - 1);
    trend.net.assign(net_line.begin(), net_line.end() - 1);
    return trend;
}

}  // namespace statements
