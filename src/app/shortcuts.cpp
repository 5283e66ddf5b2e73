#include "app/shortcuts.h"

namespace app {

const std::vector<ShortcutHelp>& shortcut_help() {
    static const std::vector<ShortcutHelp> list = {
        {QStringLiteral("F1"), QStringLiteral("メイン画面"), QStringLiteral("この一覧を開く")},
        {QStringLiteral("Ctrl+F"), QStringLiteral("仕訳帳"),
         QStringLiteral("仕訳の検索ウィンドウを開く")},
        {QStringLiteral("右クリック →「仕訳を検索...」"), QStringLiteral("仕訳帳の仕訳リスト"),
         QStringLiteral("仕訳の検索ウィンドウを開く")},
        {QStringLiteral("Enter"), QStringLiteral("仕訳の検索の条件欄"), QStringLiteral("検索する")},
        {QStringLiteral("Enter / ダブルクリック"), QStringLiteral("仕訳の検索の結果"),
         QStringLiteral("選んだ仕訳を編集する")},
        {QStringLiteral("Delete"), QStringLiteral("仕訳の検索の結果"),
         QStringLiteral("選んだ仕訳を削除する（確認あり）")},
        {QStringLiteral("右クリック →「編集...」「削除」"), QStringLiteral("仕訳の検索の結果"),
         QStringLiteral("その行の仕訳を編集する・削除する")},
        {QStringLiteral("Esc"), QStringLiteral("仕訳の検索"), QStringLiteral("ウィンドウを閉じる")},
        {QStringLiteral("Ctrl+Shift+B"), QStringLiteral("メイン画面"),
         QStringLiteral("「バックアップから復元」ウィンドウを開く")},
        {QStringLiteral("Enter / ダブルクリック"), QStringLiteral("バックアップから復元"),
         QStringLiteral("選んだバックアップから復元する")},
        {QStringLiteral("Esc"), QStringLiteral("バックアップから復元"), QStringLiteral("閉じる")},
        {QStringLiteral("Esc"), QStringLiteral("仕訳の入力・編集"),
         QStringLiteral("入力を破棄して閉じる")},
        {QStringLiteral("Tab / Shift+Tab"), QStringLiteral("仕訳の入力・編集"),
         QStringLiteral("日付、摘要、各行の勘定科目と金額、＋行を追加、保存の順に移る")},
        {QStringLiteral("Enter / Space"), QStringLiteral("ボタン"),
         QStringLiteral("選ばれているボタンを押す")},
        {QStringLiteral("文字を入力"), QStringLiteral("勘定科目の欄"),
         QStringLiteral("コードか科目名の一部に合う科目を候補に出す")},
        {QStringLiteral("↑ / ↓"), QStringLiteral("日付の欄"),
         QStringLiteral("日付を1日進める / 戻す")},
        {QStringLiteral("F4 / Alt+↓"), QStringLiteral("日付の欄"),
         QStringLiteral("カレンダーを開く")},
        {QStringLiteral("Ctrl+P"), QStringLiteral("仕訳帳・総勘定元帳・試算表"),
         QStringLiteral("表示中の帳票をPDFに出力する")},
        {QStringLiteral("右クリック →「PDFに出力...」"),
         QStringLiteral("仕訳帳の仕訳リスト・総勘定元帳・試算表"),
         QStringLiteral("表示中の帳票をPDFに出力する")},
        {QStringLiteral("Esc"), QStringLiteral("この一覧"), QStringLiteral("閉じる")},
    };
    return list;
}

}  // namespace app
