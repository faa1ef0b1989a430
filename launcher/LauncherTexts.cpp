/*
 * Looks up the launcher's texts in one constant table, with the LauncherText value as the row and
 * the language number as the column. Nothing in the table names its rows or columns, so their
 * order must stay in step with the enumeration and with the numbers that languageIndexForUiName
 * returns.
 */
#include "launcher/LauncherTexts.h"

#include <array>

namespace {

constexpr int kLanguages = 7; // English, Japanese, Chinese, Spanish, German, French, Portuguese
// Must grow together with LauncherText. With a row too few the table still compiles, but the last
// row then holds null pointers, from which no std::string can be made.
constexpr int kTexts = 7;     // in the order of LauncherText

// The menu names in the notes are those of the designer's menus in each language.
constexpr std::array<std::array<const char*, kLanguages>, kTexts> kTable = {{
    {"Plivota Doderore 6 Initial Setup", "Plivota Doderore 6 初期設定", "Plivota Doderore 6 初始设置",
     "Configuración inicial de Plivota Doderore 6", "Plivota Doderore 6 – Ersteinrichtung",
     "Configuration initiale de Plivota Doderore 6", "Configuração inicial do Plivota Doderore 6"},
    {"Language", "言語", "语言", "Idioma", "Sprache", "Langue", "Idioma"},
    {"The language setting can also be changed later from the [Settings] menu.",
     "言語の設定は、あとから [設定] メニューでも変更できます。",
     "以后也可以在 [设置] 菜单中更改语言设置。",
     "El idioma también se puede cambiar más tarde en el menú [Configuración].",
     "Die Sprache kann auch später im Menü [Einstellungen] geändert werden.",
     "La langue peut aussi être changée plus tard dans le menu [Paramètres].",
     "O idioma também pode ser alterado depois no menu [Configurações]."},
    {"OK", "OK", "确定", "Aceptar", "OK", "OK", "OK"},
    {"Cancel", "キャンセル", "取消", "Cancelar", "Abbrechen", "Annuler", "Cancelar"},
    {"The designer could not be started. It was looked for at:",
     "デザイナーを起動できませんでした。次の場所を探しました:",
     "无法启动设计程序。已在以下位置查找:",
     "No se pudo iniciar el diseñador. Se buscó en:",
     "Der Designer konnte nicht gestartet werden. Gesucht wurde in:",
     "Le concepteur n'a pas pu être démarré. Il a été cherché ici :",
     "Não foi possível iniciar o designer. Ele foi procurado em:"},
    {"The designer could not be started:", "デザイナーを起動できませんでした:", "无法启动设计程序:",
     "No se pudo iniciar el diseñador:", "Der Designer konnte nicht gestartet werden:",
     "Le concepteur n'a pas pu être démarré :", "Não foi possível iniciar o designer:"},
}};

} // namespace

// Only the language is range-checked; `text` has to be one of the enumerators.
// LauncherText::Language in language 4 takes row 1, column 4: "Sprache".
std::string launcherText(LauncherText text, int language)
{
    if (language < 0 || language >= kLanguages) language = 0;
    return kTable[static_cast<int>(text)][language];
}
