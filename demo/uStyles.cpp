// SPDX-License-Identifier: MIT
#include "uStyles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include <optional>

namespace {

// Finds style descriptions among the JSON resources, parses them and applies a chosen one to the
// whole application. Listing and applying both go through StyleFiles and ReadStyle and read the
// resources again on every call, so no parsed description is kept. ReadStyle refuses a description
// as a whole on its first error, which means a listed style has passed every check except the
// creation of its base style. The only state that changes is FActiveStyleName, written once a
// style has been applied.
const QString kStyleDirectory = QStringLiteral(":/VCLSTYLE");

struct TStyleDescription
{
    QString name;
    QString baseStyle;
    QPalette palette;
    QString styleSheet;
};

std::optional<QJsonObject> ReadJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A well-formed document whose top level is an array is refused too, since the callers look
    // values up by key.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QPalette::ColorRole> RoleByName(const QString &name)
{
    static const QHash<QString, QPalette::ColorRole> roles{
        {QStringLiteral("Window"), QPalette::Window},
        {QStringLiteral("WindowText"), QPalette::WindowText},
        {QStringLiteral("Base"), QPalette::Base},
        {QStringLiteral("AlternateBase"), QPalette::AlternateBase},
        {QStringLiteral("ToolTipBase"), QPalette::ToolTipBase},
        {QStringLiteral("ToolTipText"), QPalette::ToolTipText},
        {QStringLiteral("PlaceholderText"), QPalette::PlaceholderText},
        {QStringLiteral("Text"), QPalette::Text},
        {QStringLiteral("Button"), QPalette::Button},
        {QStringLiteral("ButtonText"), QPalette::ButtonText},
        {QStringLiteral("BrightText"), QPalette::BrightText},
        {QStringLiteral("Light"), QPalette::Light},
        {QStringLiteral("Midlight"), QPalette::Midlight},
        {QStringLiteral("Mid"), QPalette::Mid},
        {QStringLiteral("Dark"), QPalette::Dark},
        {QStringLiteral("Shadow"), QPalette::Shadow},
        {QStringLiteral("Highlight"), QPalette::Highlight},
        {QStringLiteral("HighlightedText"), QPalette::HighlightedText},
        {QStringLiteral("Link"), QPalette::Link},
        {QStringLiteral("LinkVisited"), QPalette::LinkVisited},
    };
    // The lookup is case-sensitive: "Window" is found, "window" is not.
    const auto it = roles.constFind(name);
    if (it == roles.constEnd())
        return std::nullopt;
    return *it;
}

// Reads {"Role": "#rrggbb", ...} into one colour group (or all groups); false on a bad entry.
bool ReadColors(const QJsonObject &colors, QPalette &palette, std::optional<QPalette::ColorGroup> group)
{
    // Entries are written as they are read, so on false the palette may already hold the ones
    // before the bad entry; the caller has to discard it. An empty object passes and changes
    // nothing.
    for (auto it = colors.constBegin(); it != colors.constEnd(); ++it) {
        const std::optional<QPalette::ColorRole> role = RoleByName(it.key());
        // A value that is not a string becomes an empty string here, which yields an invalid
        // colour and so fails the check below.
        const QColor color = QColor::fromString(it.value().toString());
        if (!role || !color.isValid())
            return false;
        if (group)
            palette.setColor(*group, *role, color);
        else
            palette.setColor(*role, color);
    }
    return true;
}

std::optional<TStyleDescription> ReadStyle(const QString &path)
{
    const std::optional<QJsonObject> json = ReadJson(path);
    if (!json)
        return std::nullopt;
    TStyleDescription style;
    style.name = json->value(QStringLiteral("name")).toString();
    style.baseStyle = json->value(QStringLiteral("baseStyle")).toString();
    if (style.name.isEmpty() || style.baseStyle.isEmpty())
        return std::nullopt;

    const QJsonObject palette = json->value(QStringLiteral("palette")).toObject();
    // "all" has to come first because it writes every colour group. Read later, it would overwrite
    // the colours that "inactive" and "disabled" set for the same role. A missing section reads as
    // an empty object and passes.
    if (!ReadColors(palette.value(QStringLiteral("all")).toObject(), style.palette, std::nullopt)
        || !ReadColors(palette.value(QStringLiteral("inactive")).toObject(), style.palette,
                       QPalette::Inactive)
        || !ReadColors(palette.value(QStringLiteral("disabled")).toObject(), style.palette,
                       QPalette::Disabled))
        return std::nullopt;

    const QString sheet = json->value(QStringLiteral("styleSheet")).toString();
    if (!sheet.isEmpty()) {
        // The sheet's name is relative to the folder of the JSON file. A sheet that is named but
        // cannot be opened fails the whole description, while a missing or empty name simply means
        // no sheet.
        QFile file(QFileInfo(path).dir().filePath(sheet));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return std::nullopt;
        style.styleSheet = QString::fromUtf8(file.readAll());
    }
    return style;
}

QStringList StyleFiles()
{
    // Sorting by file name fixes the search order: if two descriptions carry the same style name,
    // TrySetStyle applies the one whose file sorts first.
    return QDir(kStyleDirectory).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
}

} // namespace

QString TStyleManager::FActiveStyleName = TStyleManager::DefaultStyleName();

QString TStyleManager::DefaultStyleName()
{
    return QStringLiteral("Default");
}

QStringList TStyleManager::StyleNames()
{
    QStringList names;
    for (const QString &file : StyleFiles()) {
        if (const std::optional<TStyleDescription> style = ReadStyle(kStyleDirectory + u'/' + file))
            names << style->name;
    }
    names.sort();
    return names;
}

bool TStyleManager::TrySetStyle(const QString &name)
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application)
        return false;
    // Asking for the active style succeeds without reading or reapplying anything.
    if (name == FActiveStyleName)
        return true;
    for (const QString &file : StyleFiles()) {
        const std::optional<TStyleDescription> style = ReadStyle(kStyleDirectory + u'/' + file);
        if (!style || style->name != name)
            continue;
        QStyle *base = QStyleFactory::create(style->baseStyle);
        if (!base)
            return false;
        // The style's own colours first, then the roles the description names.
        QPalette palette = base->standardPalette();
        for (int group = 0; group < QPalette::NColorGroups; ++group) {
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                const auto g = QPalette::ColorGroup(group);
                const auto r = QPalette::ColorRole(role);
                // Only brushes set by ReadColors count as set, so a role the description leaves
                // out keeps the base style's own colour.
                if (style->palette.isBrushSet(g, r))
                    palette.setBrush(g, r, style->palette.brush(g, r));
            }
        }
        // Nothing in the application has changed up to this point, so every failure above leaves
        // the current look as it was.
        QApplication::setStyle(base); // the application takes ownership
        QApplication::setPalette(palette);
        // Set even when empty, which clears the sheet of the style applied before.
        application->setStyleSheet(style->styleSheet);
        FActiveStyleName = name;
        return true;
    }
    return false;
}

QString TStyleManager::ActiveStyleName()
{
    return FActiveStyleName;
}
