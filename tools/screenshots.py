#!/usr/bin/python3
"""Remakes docs/*.png: each view and the entry editor on a small sample book, in a real window.

    tools/screenshots.sh            (builds the program, installs what is missing, runs this)
    /usr/bin/python3 tools/screenshots.py PROGRAM OUT_DIR

Runs the program under Xvfb with a fresh data folder, creates a book through the window, writes a
few months of ordinary entries into it with sqlite3, then walks the views through accessibility.
"""
import datetime, os, sqlite3, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guidriver import GuiSession  # noqa: E402

BOOK = "サンプル商店"

# (month, day, description, [(side, account, amount)])
ENTRIES = [
    (1, 4, "開業資金の入金", [("debit", "普通預金", 3000000), ("credit", "資本金", 3000000)]),
    (1, 10, "事務用品の購入", [("debit", "消耗品費", 12800), ("credit", "現金", 12800)]),
    (1, 25, "1月分 家賃", [("debit", "地代家賃", 88000), ("credit", "普通預金", 88000)]),
    (1, 31, "商品仕入 (株式会社みどり商事)", [("debit", "仕入", 420000), ("credit", "買掛金", 420000)]),
    (2, 5, "売上 (ひかり書店)", [("debit", "売掛金", 385000), ("debit", "現金", 55000),
                                 ("credit", "売上", 440000)]),
    (2, 25, "2月分 家賃", [("debit", "地代家賃", 88000), ("credit", "普通預金", 88000)]),
    (2, 28, "買掛金の支払", [("debit", "買掛金", 420000), ("credit", "普通預金", 420000)]),
    (3, 10, "売掛金の入金", [("debit", "普通預金", 385000), ("credit", "売掛金", 385000)]),
    (3, 15, "運転資金の借入", [("debit", "普通預金", 1000000), ("credit", "長期借入金", 1000000)]),
    (3, 25, "3月分 家賃", [("debit", "地代家賃", 88000), ("credit", "普通預金", 88000)]),
    (3, 31, "現金売上", [("debit", "現金", 126500), ("credit", "売上", 126500)]),
]


def write_sample(db_path, year):
    db = sqlite3.connect(db_path)
    with db:
        book = db.execute("SELECT id FROM books WHERE name = ?", (BOOK,)).fetchone()[0]
        account = dict(db.execute("SELECT name, id FROM accounts WHERE book_id = ?", (book,)))
        for month, day, description, lines in ENTRIES:
            cur = db.execute("INSERT INTO journal_entries (book_id, entry_date, description) VALUES (?, ?, ?)",
                             (book, f"{year:04d}-{month:02d}-{day:02d}", description))
            for side, name, amount in lines:
                db.execute("INSERT INTO journal_details (entry_id, account_id, type, amount) VALUES (?, ?, ?, ?)",
                           (cur.lastrowid, account[name], side, amount))
    db.close()


def main_area_fields(s, count):
    """The view's text fields right of the navigation column, in reading order."""
    def fields():
        found = [(w.queryComponent().getExtents(0), w) for w in s.find_all(s.main, role="text")]
        found = [(e, w) for e, w in found if e.x > 200]
        return [w for e, w in sorted(found, key=lambda f: (f[0].y // 10, f[0].x))] if len(found) == count else None
    return s.wait_for(fields, 10, f"{count} fields")


def fill(s, field, text):
    s.xclick(field)
    s.xdo("key", "ctrl+a")
    s.xtype(text)
    s.xdo("key", "Escape")  # closes a completion popup; harmless elsewhere


def settle(seconds=0.8):
    time.sleep(seconds)


def statements(s, out_dir, year):
    """決算書・推移表 of the sample year, opened with Ctrl+R from the main window: one picture per tab."""
    s.xdo("key", "ctrl+r")
    window = s.wait_for(lambda: next((w for w in s.application() if w.name == "決算書・推移表"), None),
                        10, "statements window")

    def period_fields():
        found = sorted(s.find_all(window, role="text"), key=lambda w: w.queryComponent().getExtents(0).x)
        return found if len(found) == 2 else None
    for field, text in zip(s.wait_for(period_fields, 10, "period fields"), (f"{year}-01-01", f"{year}-12-31")):
        s.xclick(field)
        s.xdo("key", "ctrl+a")
        s.xtype(text)
    s.click("表示", within=window)
    settle(1.5)
    for tab, name in (("合計残高試算表", "statements_trial_balance"), ("損益計算書", "statements_income"),
                      ("貸借対照表", "statements_balance"), ("月次推移表", "statements_monthly")):
        s.xclick(s.find(tab, "page tab", window))
        settle()
        s.screenshot(os.path.join(out_dir, name + ".png"), window)
    s.click("閉じる", within=window)


def main(program, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    # Last year's dates keep every sample entry inside the views' default periods whatever today is.
    year = datetime.date.today().year - 1
    with GuiSession([os.path.abspath(program)], screen="1280x800x24") as s:
        s.click("＋ 新規帳簿作成")
        d, _, _ = s.dialog()
        s.xtype(BOOK, into=s.find(role="text", within=d))
        s.xdo("key", "Return")
        d, _, _ = s.dialog()  # 成功
        s.xdo("key", "Return")
        s.no_dialog()

        db_path = os.path.join(s.env["XDG_DATA_HOME"], "Plovane", "accounting.db")
        write_sample(db_path, year)

        s.click("総勘定元帳")
        account, start_date, end_date = main_area_fields(s, 3)
        fill(s, account, "102 - 普通預金")
        fill(s, start_date, f"{year}-01-01")
        fill(s, end_date, f"{year}-12-31")
        s.click("表示")
        settle()
        s.screenshot(os.path.join(out_dir, "ledger.png"), s.main)

        s.click("試算表")
        start_date, end_date = main_area_fields(s, 2)
        fill(s, start_date, f"{year}-01-01")
        fill(s, end_date, f"{year}-12-31")
        s.click("作成")
        settle()
        s.screenshot(os.path.join(out_dir, "trial_balance.png"), s.main)
        statements(s, out_dir, year)

        s.click("勘定科目設定")
        settle()
        s.screenshot(os.path.join(out_dir, "accounts.png"), s.main)

        s.click("仕訳帳")
        s.find("編集")
        settle()
        s.screenshot(os.path.join(out_dir, "journal.png"), s.main)

        s.click("編集")
        editor = s.wait_for(lambda: next((w for w in s.application() if w.name == "仕訳編集"), None), 10, "editor")
        settle()
        s.screenshot(os.path.join(out_dir, "entry_editor.png"), editor)
        s.xdo("key", "Escape")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
