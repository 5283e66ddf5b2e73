/*
 * Turns a compile-time table of keys, places and actions into the QString list that shortcut_help
 * hands out, in table order. The entries are display text only. Nothing here binds a key, so
 * changing an entry changes what the user reads, while the binding itself has to be changed in the
 * window concerned.
 */
#include "app/shortcuts.h"

#include <iterator>

namespace app {

namespace {

// Plain pointers to literals let the table be constexpr, which a QString member would not allow;
// the conversion waits until the list is first asked for.
struct Row {
    const char* keys;
    const char* place;
    const char* action;
};

// The one list of keys: the F1 window shows it, and the README's table must match it row for row
// (a core test compares them and prints the rows to paste). A new shortcut is one line here.
// clang-format off
constexpr Row ROWS[] = {
    {"F1", "メイン画面", "この一覧を開く"},
    {"Ctrl+Shift+B", "メイン画面", "「バックアップから復元」ウィンドウを開く"},
    {"↑ / ↓ / PageUp / PageDown / ホイール", "帳簿の選択欄", "前・次の帳簿に切り替える"},
    {"Ctrl+F", "仕訳帳", "仕訳の検索ウィンドウを開く"},
    {"右クリック →「仕訳を検索...」", "仕訳帳の仕訳リスト", "仕訳の検索ウィンドウを開く"},
    {"右クリック →「複製して新規作成」", "仕訳帳の仕訳・仕訳の検索の結果", "その仕訳と同じ摘要と明細で、今日の日付の新しい仕訳を開く"},
    {"右クリック →「逆仕訳を作成」", "仕訳帳の仕訳・仕訳の検索の結果", "借方と貸方を入れ替え、摘要の頭に「取消: 」を付けた新しい仕訳を開く"},
    {"Ctrl+Shift+T / 右クリック →「テンプレートから作成...」", "仕訳帳", "テンプレートの一覧を開き、選んだもので今日の日付の新しい仕訳を開く"},
    {"Ctrl+P", "仕訳帳・総勘定元帳・試算表", "表示中の帳票をPDFに出力する"},
    {"右クリック →「PDFに出力...」", "仕訳帳の仕訳リスト・総勘定元帳・試算表", "表示中の帳票をPDFに出力する"},
    {"Tab / Shift+Tab", "仕訳の入力・編集", "日付、摘要、各行の勘定科目と金額、＋行を追加、保存の順に移る"},
    {"*", "仕訳の入力・編集の金額の欄", "貸借が一致する金額（相手側の合計 − 同じ側のほかの行）を入れる"},
    {"Ctrl+T", "仕訳の入力・編集", "入力中の摘要と明細を名前を付けてテンプレートとして保存する"},
    {"Ctrl+Shift+T", "仕訳の入力・編集", "テンプレートの一覧を開き、選んだもので摘要と明細を埋める"},
    {"Esc", "仕訳の入力・編集", "閉じる（変更があるときは破棄してよいか確かめる）"},
    {"文字を入力 / ↑ / ↓ / Enter", "仕訳テンプレート", "名前で絞り込んで最初に合うものを選ぶ / 選ぶ / 選んだテンプレートで作成する"},
    {"ダブルクリック / 「作成」", "仕訳テンプレート", "そのテンプレートで作成する"},
    {"F2 / Delete", "仕訳テンプレート", "選んだテンプレートの名前を変える / 削除する（確認あり）"},
    {"Esc", "仕訳テンプレート", "閉じる"},
    {"Enter", "仕訳の検索の条件欄", "検索する"},
    {"Enter / ダブルクリック", "仕訳の検索の結果", "選んだ仕訳を編集する"},
    {"Delete", "仕訳の検索の結果", "選んだ仕訳を削除する（確認あり）"},
    {"右クリック →「編集...」「削除」", "仕訳の検索の結果", "その行の仕訳を編集する・削除する"},
    {"Esc", "仕訳の検索", "ウィンドウを閉じる"},
    {"Enter / ダブルクリック", "バックアップから復元", "選んだバックアップから復元する"},
    {"Esc", "バックアップから復元", "閉じる"},
    {"Enter", "勘定科目の作成・編集", "保存する"},
    {"Esc", "勘定科目の作成・編集", "入力を破棄して閉じる"},
    {"文字を入力", "勘定科目の欄", "コードか科目名の一部に合う科目を候補に出す"},
    {"↑ / ↓", "日付の欄", "日付を1日進める / 戻す"},
    {"F4 / Alt+↓", "日付の欄", "カレンダーを開く"},
    {"Enter / Space", "ボタン", "選ばれているボタンを押す"},
    {"Esc", "中止ボタンのある進行中の表示", "作業を中止する"},
    {"Esc", "この一覧", "閉じる"},
};
// clang-format on

}  // namespace

// The list is built on the first call and kept until the program ends, so callers may hold on to
// the reference. C++ runs the initializer of a local static once, even when several threads arrive
// together.
const std::vector<ShortcutHelp>& shortcut_help() {
    static const std::vector<ShortcutHelp> list = [] {
        std::vector<ShortcutHelp> out;
        out.reserve(std::size(ROWS));
        for (const Row& row : ROWS) {
            // The texts contain Japanese and arrows, so the literals must be UTF-8 in the built
            // program; a Latin-1 conversion would garble them.
            out.push_back({QString::fromUtf8(row.keys), QString::fromUtf8(row.place),
                           QString::fromUtf8(row.action)});
        }
        return out;
    }();
    return list;
}

}  // namespace app
