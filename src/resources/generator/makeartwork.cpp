// Draws the panel's own bitmaps and drag cursor, and the host's copy cursor, into the
// resource folders as PNG files; the committed PNGs are its output (scripts/make-artwork.sh).
//
//   makeartwork <system resource folder> <host resource folder>
//   makeartwork --sheet <out.png> <system resource folder> <host resource folder>
//
// The second form reads the PNGs back and lays them out enlarged on one contact sheet,
// with a 1:1 mock of list rows, header and button bar built from them.
//
// The views copy icon frames onto rows painted in exactly the colours below, so every frame
// starts as a solid fill of its background and only the picture itself is antialiased.
// The pictures are built from paths, never from fonts, so the output does not depend on the
// fonts of the machine that runs the generator.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Row backgrounds of the lists, in frame order: even row, odd row, selected in the focused
// list, selected in an unfocused list.
const QColor kRowEven(246, 247, 251);
const QColor kRowOdd(255, 255, 255);
const QColor kRowSelected(126, 69, 166);
const QColor kRowSelectedNoFocus(192, 192, 192);
const std::vector<QColor> kRowFrames = {kRowEven, kRowOdd, kRowSelected, kRowSelectedNoFocus};

// The panel's background (the shared panel brush): behind the Get and Cancel buttons and
// around the remove-dialog picture.
const QColor kPanel(244, 244, 244);

// Header gradient, top to bottom, with a darker bottom border row.
const QColor kHeaderTop(255, 255, 255);
const QColor kHeaderBottom(233, 234, 240);
const QColor kHeaderBorder(212, 213, 220);
constexpr int kHeaderHeight = 21;

const QColor kAccent(126, 69, 166); // the selection colour, reused for hover and focus

using FramePainter = std::function<void(QPainter&, int frame)>;

// A strip of equal frames; each frame is filled with its background, then painted with
// antialiasing, clipped to the frame so nothing bleeds into the next one.
QImage MakeStrip(int frameWidth, int height, const std::vector<QColor>& backgrounds,
                 const FramePainter& paint)
{
    const int frames = static_cast<int>(backgrounds.size());
    QImage image(frameWidth * frames, height, QImage::Format_RGB32);
    for (int f = 0; f < frames; ++f) {
        QPainter p(&image);
        const QRect frame(f * frameWidth, 0, frameWidth, height);
        p.fillRect(frame, backgrounds[static_cast<size_t>(f)]);
        p.setClipRect(frame);
        p.translate(frame.topLeft());
        p.setRenderHint(QPainter::Antialiasing);
        paint(p, f);
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

QColor HeaderRow(int y)
{
    if (y == kHeaderHeight - 1)
        return kHeaderBorder;
    const double t = double(y) / (kHeaderHeight - 2);
    auto mix = [t](int a, int b) { return int(a + (b - a) * t + 0.5); };
    return QColor(mix(kHeaderTop.red(), kHeaderBottom.red()),
                  mix(kHeaderTop.green(), kHeaderBottom.green()),
                  mix(kHeaderTop.blue(), kHeaderBottom.blue()));
}

// ---------------------------------------------------------------------------------------
// Status icons (12 x 12): a shaded disc with a sign on it, one colour per status.

// A disc lit from the upper left: highlight, shadow and rim colour.
struct DiscTint {
    QColor light, dark, rim;
};

const DiscTint kWaitingTint{{255, 255, 255}, {214, 216, 222}, {118, 120, 128}};
const DiscTint kDownloadingTint{{255, 190, 90}, {236, 118, 0}, {196, 92, 0}};
const DiscTint kDownloadedTint{{120, 210, 110}, {34, 140, 50}, {26, 110, 40}};
const DiscTint kFailedTint{{250, 120, 110}, {206, 36, 30}, {160, 24, 20}};

const QPointF kIconCentre(6.0, 6.0);
constexpr double kIconRadius = 5.3;

void PaintDisc(QPainter& p, const DiscTint& tint)
{
    QRadialGradient shade(kIconCentre - QPointF(kIconRadius * 0.35, kIconRadius * 0.45),
                          kIconRadius * 1.6);
    shade.setColorAt(0.0, tint.light);
    shade.setColorAt(1.0, tint.dark);
    p.setBrush(shade);
    p.setPen(QPen(tint.rim, 0.9));
    p.drawEllipse(kIconCentre, kIconRadius, kIconRadius);
}

QPen SignPen(const QColor& colour, double width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void PaintWaiting(QPainter& p, int)
{
    // A light clock face in a grey rim: the waiting state is the quiet one of the four.
    PaintDisc(p, kWaitingTint);
    // Hands at twelve and three: a clock at a glance.
    p.setPen(SignPen(QColor(86, 88, 96), 1.2));
    p.drawLine(QPointF(6.0, 6.0), QPointF(6.0, 2.8));
    p.drawLine(QPointF(6.0, 6.0), QPointF(8.5, 6.0));
}

void PaintDownloading(QPainter& p, int)
{
    PaintDisc(p, kDownloadingTint);
    p.setPen(SignPen(Qt::white, 1.5));
    p.drawLine(QPointF(6.0, 2.8), QPointF(6.0, 7.6));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(3.1, 6.0), QPointF(8.9, 6.0), QPointF(6.0, 9.3)}));
}

void PaintDownloaded(QPainter& p, int)
{
    PaintDisc(p, kDownloadedTint);
    p.setPen(SignPen(Qt::white, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(3.4, 6.1), QPointF(5.3, 8.0), QPointF(8.7, 4.2)}));
}

void PaintFailed(QPainter& p, int)
{
    PaintDisc(p, kFailedTint);
    p.setPen(SignPen(Qt::white, 1.6));
    p.drawLine(QPointF(4.2, 4.2), QPointF(7.8, 7.8));
    p.drawLine(QPointF(7.8, 4.2), QPointF(4.2, 7.8));
}

// Now-playing mark (16 x 14): a speaker with two sound waves. White on the focused
// selection, where the row text is white too; blue elsewhere.
void PaintNowPlaying(QPainter& p, int frame)
{
    const QColor colour = frame == 2 ? QColor(Qt::white) : QColor(36, 96, 196);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPainterPath speaker;
    speaker.moveTo(2.0, 5.0);
    speaker.lineTo(4.5, 5.0);
    speaker.lineTo(8.0, 2.0);
    speaker.lineTo(8.0, 12.0);
    speaker.lineTo(4.5, 9.0);
    speaker.lineTo(2.0, 9.0);
    speaker.closeSubpath();
    p.drawPath(speaker);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 1.3, Qt::SolidLine, Qt::RoundCap));
    for (double radius : {2.8, 5.2}) {
        const QRectF box(8.0 - radius, 7.0 - radius, 2 * radius, 2 * radius);
        p.drawArc(box, -50 * 16, 100 * 16);
    }
}

// ---------------------------------------------------------------------------------------
// Header pieces.

QImage MakeHeaderBackground()
{
    QImage image(1, kHeaderHeight, QImage::Format_RGB888);
    for (int y = 0; y < kHeaderHeight; ++y)
        image.setPixelColor(0, y, HeaderRow(y));
    return image;
}

QImage MakeHeaderSeparator()
{
    // Fades out at both ends so the line does not touch the header's edges hard.
    const QColor rows[12] = {{226, 227, 232}, {206, 207, 214}, {190, 191, 199},
                             {186, 187, 195}, {186, 187, 195}, {186, 187, 195},
                             {186, 187, 195}, {186, 187, 195}, {186, 187, 195},
                             {190, 191, 199}, {206, 207, 214}, {226, 227, 232}};
    QImage image(1, 12, QImage::Format_RGB888);
    for (int y = 0; y < 12; ++y)
        image.setPixelColor(0, y, rows[y]);
    return image;
}

// Sort arrows, drawn pixel by pixel so they stay crisp at this size. The frames lie on the
// header gradient's middle row, which is where the header draws them.
QImage MakeSortArrows()
{
    static const char* const kDown[5] = {
        "..........",
        ".########.",
        "..######..",
        "...####...",
        "....##....",
    };
    const QColor background = HeaderRow(kHeaderHeight / 2);
    const QColor ink(112, 112, 120);
    QImage image(20, 5, QImage::Format_RGB888);
    image.fill(background);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 10; ++x) {
            if (kDown[y][x] != '#')
                continue;
            image.setPixelColor(x, y, ink);          // frame 0: pointing down
            image.setPixelColor(10 + x, 4 - y, ink); // frame 1: the same, upside down
        }
    }
    return image;
}

// ---------------------------------------------------------------------------------------
// Panel pieces.

QImage MakeSplitterTile()
{
    // A 50 % halftone in two colours of the 16-colour palette; blended over the lists it
    // reads as a dark, see-through bar.
    QImage image(4, 4, QImage::Format_RGB888);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixelColor(x, y, (x + y) % 2 ? QColor(128, 128, 128) : QColor(0, 0, 0));
    return image;
}

QImage MakeBar()
{
    QImage image(1, 23, QImage::Format_RGB888);
    image.fill(kPanel);
    return image;
}

// Button skins: 7 frames of 27 x 20. Frame order (the skin button reads them so):
enum SkinFrame { SKIN_NORMAL, SKIN_HOVER, SKIN_PRESSED, SKIN_DISABLED, SKIN_FOCUSED,
                 SKIN_DEFAULT, SKIN_SPARE, SKIN_FRAMES };

struct SkinLook {
    QColor faceTop, faceBottom, border, inner; // inner: a second ring, invalid for none
    bool disabled = false;
    bool pressed = false;
};

SkinLook LookOf(int frame)
{
    const QColor normalTop(255, 255, 255), normalBottom(228, 228, 234);
    const QColor normalBorder(158, 158, 168);
    switch (frame) {
    case SKIN_HOVER:
        return {QColor(255, 255, 255), QColor(234, 224, 244), kAccent, QColor()};
    case SKIN_PRESSED:
        return {QColor(214, 204, 228), QColor(238, 232, 246), QColor(96, 48, 136), QColor(),
                false, true};
    case SKIN_DISABLED:
        return {QColor(248, 248, 248), QColor(238, 238, 240), QColor(200, 200, 206), QColor(),
                true};
    case SKIN_FOCUSED:
        return {normalTop, normalBottom, kAccent, QColor(206, 186, 226)};
    case SKIN_DEFAULT:
        return {normalTop, normalBottom, QColor(88, 88, 100), QColor(188, 188, 198)};
    default: // normal and the spare frame
        return {normalTop, normalBottom, normalBorder, QColor()};
    }
}

// The sign of a button, centred on (13.5, 10) in a 27 x 20 frame, in the given colour.
using SignPainter = std::function<void(QPainter&, const QColor&)>;

void PaintGetSign(QPainter& p, const QColor& colour)
{
    // A down arrow over a tray: "fetch to this computer".
    p.setPen(SignPen(colour, 1.8));
    p.drawLine(QPointF(13.5, 4.2), QPointF(13.5, 10.5));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(9.6, 9.0), QPointF(17.4, 9.0), QPointF(13.5, 13.2)}));
    p.setBrush(Qt::NoBrush);
    p.setPen(SignPen(colour, 1.4));
    p.drawPolyline(QPolygonF({QPointF(8.7, 12.6), QPointF(8.7, 15.3), QPointF(18.3, 15.3),
                              QPointF(18.3, 12.6)}));
}

void PaintCancelSign(QPainter& p, const QColor& colour)
{
    p.setPen(SignPen(colour, 2.0));
    p.drawLine(QPointF(10.2, 6.7), QPointF(16.8, 13.3));
    p.drawLine(QPointF(16.8, 6.7), QPointF(10.2, 13.3));
}

QImage MakeSkin(const SignPainter& sign, const QColor& signColour)
{
    const std::vector<QColor> panel(SKIN_FRAMES, kPanel);
    return MakeStrip(27, 20, panel, [&](QPainter& p, int frame) {
        const SkinLook look = LookOf(frame);
        // One pixel of panel colour stays all round, so the frame's corners are panel.
        const QRectF body(1.5, 1.5, 24.0, 17.0);
        QLinearGradient face(0, 2, 0, 18);
        face.setColorAt(0, look.faceTop);
        face.setColorAt(1, look.faceBottom);
        p.setBrush(face);
        p.setPen(QPen(look.border, 1.0));
        p.drawRoundedRect(body, 3.0, 3.0);
        if (look.inner.isValid()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(look.inner, 1.0));
            p.drawRoundedRect(body.adjusted(1, 1, -1, -1), 2.0, 2.0);
        }
        if (look.pressed)
            p.translate(0.0, 1.0); // the sign sinks in; straight down, so mirroring keeps it
        sign(p, look.disabled ? QColor(178, 178, 184) : signColour);
    });
}

// ---------------------------------------------------------------------------------------
// Remove-dialog picture (34 x 35): a waste bin with a question badge.

QImage MakeRemovePicture()
{
    const std::vector<QColor> panel = {kPanel};
    return MakeStrip(34, 35, panel, [](QPainter& p, int) {
        const QColor metalLight(190, 198, 212), metalDark(104, 114, 132);
        const QColor outline(70, 78, 94);
        // Body: a tapering can.
        QLinearGradient metal(5, 0, 25, 0);
        metal.setColorAt(0, metalDark);
        metal.setColorAt(0.35, metalLight);
        metal.setColorAt(1, metalDark);
        p.setPen(QPen(outline, 1.0));
        p.setBrush(metal);
        p.drawPolygon(QPolygonF({QPointF(5.5, 10.5), QPointF(25.5, 10.5), QPointF(23.5, 31.5),
                                 QPointF(7.5, 31.5)}));
        // Ribs.
        p.setPen(QPen(QColor(86, 94, 112), 1.2, Qt::SolidLine, Qt::RoundCap));
        for (double x : {11.0, 15.5, 20.0})
            p.drawLine(QPointF(x, 13.5), QPointF(x + (x - 15.5) * 0.08, 28.5));
        // Lid and handle.
        p.setPen(QPen(outline, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(12.5, 3.5, 6.0, 4.0), 1.5, 1.5);
        QLinearGradient lid(0, 6, 0, 10);
        lid.setColorAt(0, metalLight);
        lid.setColorAt(1, metalDark);
        p.setBrush(lid);
        p.drawRoundedRect(QRectF(3.5, 6.5, 24.0, 4.0), 1.5, 1.5);

        // Question badge, lower right, with a ring of panel colour to lift it off the can.
        const QPointF centre(25.0, 26.0);
        p.setPen(QPen(kPanel, 1.6));
        QRadialGradient blue(centre - QPointF(2.5, 3.0), 11.0);
        blue.setColorAt(0, QColor(96, 160, 240));
        blue.setColorAt(1, QColor(24, 88, 196));
        p.setBrush(blue);
        p.drawEllipse(centre, 7.6, 7.6);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath hook;
        hook.arcMoveTo(QRectF(22.3, 20.6, 5.4, 5.0), 165);
        hook.arcTo(QRectF(22.3, 20.6, 5.4, 5.0), 165, -255);
        hook.lineTo(25.0, 27.6);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(25.0, 30.4), 1.25, 1.25);
    });
}

// ---------------------------------------------------------------------------------------
// Copy cursor (32 x 32, with alpha): the arrow with a "+" box. Hot spot at the arrow tip.

QImage MakeCopyCursor()
{
    static const char* const kArrow[] = {
        "B...........",
        "BB..........",
        "BWB.........",
        "BWWB........",
        "BWWWB.......",
        "BWWWWB......",
        "BWWWWWB.....",
        "BWWWWWWB....",
        "BWWWWWWWB...",
        "BWWWWWWWWB..",
        "BWWWWWWWWWB.",
        "BWWWWWWBBBBB",
        "BWWWBWWB....",
        "BWWBBWWB....",
        "BWB..BWWB...",
        "BB...BWWB...",
        "B.....BWWB..",
        "......BWWB..",
        ".......BB...",
    };
    static const char* const kPlusBox[] = {
        "BBBBBBBBBBB",
        "BWWWWWWWWWB",
        "BWWWWBWWWWB",
        "BWWWWBWWWWB",
        "BWWWWBWWWWB",
        "BWBBBBBBBWB",
        "BWWWWBWWWWB",
        "BWWWWBWWWWB",
        "BWWWWBWWWWB",
        "BWWWWWWWWWB",
        "BBBBBBBBBBB",
    };
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    auto stamp = [&image](const char* const* rows, int count, int left, int top) {
        for (int y = 0; y < count; ++y)
            for (int x = 0; rows[y][x]; ++x) {
                if (rows[y][x] == 'B')
                    image.setPixelColor(left + x, top + y, Qt::black);
                else if (rows[y][x] == 'W')
                    image.setPixelColor(left + x, top + y, Qt::white);
            }
    };
    stamp(kArrow, int(std::size(kArrow)), 0, 0);
    stamp(kPlusBox, int(std::size(kPlusBox)), 11, 17);
    return image;
}

// ---------------------------------------------------------------------------------------

bool Save(const QImage& image, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "makeartwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool SaveCursor(const QImage& image, const QString& folder, const QString& name, QPoint hot)
{
    if (!Save(image, folder + "/cursors/" + name + ".png"))
        return false;
    QFile json(folder + "/cursors/" + name + ".json");
    if (!json.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "makeartwork: cannot write %s\n", qPrintable(json.fileName()));
        return false;
    }
    const QJsonObject spot{{"x", hot.x()}, {"y", hot.y()}};
    return json.write(QJsonDocument(spot).toJson(QJsonDocument::Compact) + '\n') > 0;
}

struct Bitmap {
    int id;
    int frames;
    QImage image;
};

std::vector<Bitmap> SystemBitmaps()
{
    return {
        {11510, 1, MakeSplitterTile()},
        {11514, 4, MakeStrip(12, 12, kRowFrames, PaintDownloaded)},
        {11516, 4, MakeStrip(12, 12, kRowFrames, PaintFailed)},
        {11518, 4, MakeStrip(12, 12, kRowFrames, PaintDownloading)},
        {11520, 4, MakeStrip(12, 12, kRowFrames, PaintWaiting)},
        {11641, 4, MakeStrip(16, 14, kRowFrames, PaintNowPlaying)},
        {11642, 2, MakeSortArrows()},
        {11643, 1, MakeBar()},
        {11644, SKIN_FRAMES, MakeSkin(PaintGetSign, QColor(30, 130, 60))},
        {11645, SKIN_FRAMES, MakeSkin(PaintCancelSign, QColor(200, 40, 36))},
        {11671, 1, MakeRemovePicture()},
        {11672, 1, MakeHeaderSeparator()},
        {11673, 1, MakeHeaderBackground()},
    };
}

int Generate(const QString& systemFolder, const QString& hostFolder)
{
    bool ok = true;
    for (const Bitmap& b : SystemBitmaps())
        ok = Save(b.image, systemFolder + "/bitmaps/" + QString::number(b.id) + ".png") && ok;
    // The system names a copy pointer of its own; the drag shows the host's. Same picture.
    const QImage cursor = MakeCopyCursor();
    ok = SaveCursor(cursor, systemFolder, "IDC_PODCAST_POINTER_COPY", {0, 0}) && ok;
    ok = SaveCursor(cursor, hostFolder, "12365", {0, 0}) && ok;
    return ok ? 0 : 1;
}

// A mock of the panel at 1:1 from the files on disk: the header with its separators and
// sort arrow, one list row in each of the four row states with the icon and now-playing
// frames that state picks, and the button bar with both skins.
QImage RenderPreview(const QString& systemFolder)
{
    auto load = [&](int id) { return QImage(systemFolder + "/bitmaps/" + QString::number(id) + ".png"); };
    const QImage header = load(11673), separator = load(11672), arrows = load(11642);
    const QImage playing = load(11641), get = load(11644), cancel = load(11645);
    const QImage icons[] = {load(11520), load(11518), load(11514), load(11516)};
    const int width = 380, rowHeight = 17, barHeight = load(11643).height();
    const int columns[] = {24, 180, 80, 96}; // status, title, date, size
    QImage image(width, header.height() + 4 * rowHeight + barHeight, QImage::Format_RGB32);
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    p.setFont(font);

    p.drawImage(QRect(0, 0, width, header.height()), header);
    const char* const titles[] = {"", "Title", "Date", "Size"};
    int x = 0;
    for (int c = 0; c < 4; ++c) {
        const QRect cell(x, 0, columns[c], header.height() - 1);
        p.drawImage(cell.right(), (cell.height() - separator.height()) / 2, separator);
        p.setPen(Qt::black);
        const QRect text = cell.adjusted(5, 2, -5, -2);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, titles[c]);
        if (c == 2) { // the sort column, descending
            const int tx = text.left() + p.fontMetrics().horizontalAdvance(titles[c]) + 10;
            p.drawImage(tx, text.top() + (text.height() - 5) / 2, arrows, 0, 0, 10, 5);
        }
        x += columns[c];
    }
    for (int frame = 0; frame < 4; ++frame) {
        const QRect row(0, header.height() + frame * rowHeight, width, rowHeight);
        p.fillRect(row, kRowFrames[static_cast<size_t>(frame)]);
        const QImage& icon = icons[frame];
        const int iw = icon.width() / 4;
        p.drawImage(row.left() + (columns[0] - iw) / 2, row.top() + (rowHeight - icon.height()) / 2,
                    icon, frame * iw, 0, iw, icon.height());
        const int pw = playing.width() / 4;
        p.drawImage(columns[0] + 5, row.top() + (rowHeight - playing.height()) / 2, playing,
                    frame * pw, 0, pw, playing.height());
        p.setPen(frame == 2 ? Qt::white : Qt::black);
        p.drawText(QRect(columns[0] + 5 + pw + 5, row.top(), columns[1], rowHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, "Episode title");
        p.drawText(QRect(columns[0] + columns[1] + 5, row.top(), columns[2], rowHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, "2024-05-17");
    }
    const int barTop = header.height() + 4 * rowHeight;
    p.fillRect(0, barTop, width, barHeight, kPanel);
    p.setPen(Qt::black);
    p.drawText(QRect(10, barTop + 1, 290, barHeight), Qt::AlignLeft | Qt::AlignVCenter, "Selected: 2");
    const int fw = get.width() / SKIN_FRAMES;
    p.drawImage(width - 2 * fw - 10, barTop + 1, get, SKIN_HOVER * fw, 0, fw, get.height());
    p.drawImage(width - fw - 10, barTop + 1, cancel, SKIN_NORMAL * fw, 0, fw, cancel.height());
    return image;
}

// Contact sheet: every PNG of both folders, enlarged and flowed into rows, with frame
// boundaries marked above each picture, its 1:1 size beside it and its name below; then the
// panel mock.
int RenderSheet(const QString& out, const QStringList& folders)
{
    struct Entry {
        QString name;
        QImage image;
        int frames;
        int scale;
    };
    std::vector<Entry> entries;
    const std::vector<Bitmap> known = SystemBitmaps();
    for (const QString& folder : folders) {
        for (const QString& kind : {QStringLiteral("bitmaps"), QStringLiteral("cursors")}) {
            const QDir dir(folder + '/' + kind);
            for (const QFileInfo& file : dir.entryInfoList({"*.png"}, QDir::Files, QDir::Name)) {
                QImage image(file.filePath());
                if (image.isNull()) {
                    std::fprintf(stderr, "makeartwork: cannot read %s\n",
                                 qPrintable(file.filePath()));
                    return 1;
                }
                int frames = 1;
                for (const Bitmap& b : known)
                    if (QString::number(b.id) == file.baseName())
                        frames = b.frames;
                entries.push_back({kind + '/' + file.fileName(), image, frames, 8});
            }
        }
    }
    entries.push_back({QStringLiteral("panel mock"), RenderPreview(folders[0]), 1, 3});

    const int gap = 24, labelHeight = 20, minItemWidth = 330;
    int sheetWidth = 1200;
    for (const Entry& e : entries)
        sheetWidth = std::max(sheetWidth, e.image.width() * (e.scale + 1) + 12 + 2 * gap);
    struct Placed {
        const Entry* entry;
        QPoint at;
    };
    std::vector<Placed> placed;
    int x = gap, y = gap, rowHeight = 0;
    for (const Entry& e : entries) {
        const int w = e.image.width() * e.scale + 12 + e.image.width();
        const int h = e.image.height() * e.scale + labelHeight;
        if (x + w > sheetWidth - gap && x > gap) {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        placed.push_back({&e, QPoint(x, y)});
        x += std::max(w, minItemWidth) + gap;
        rowHeight = std::max(rowHeight, h);
    }
    QImage sheet(sheetWidth, y + rowHeight + gap, QImage::Format_RGB32);
    sheet.fill(QColor(90, 90, 96));
    QPainter p(&sheet);
    for (const Placed& item : placed) {
        const Entry& e = *item.entry;
        const QPoint at = item.at;
        const QSize big = e.image.size() * e.scale;
        const QImage shown = e.image.convertToFormat(QImage::Format_ARGB32);
        // Checkerboard behind the pictures, so transparency (cursors) shows.
        for (int cy = 0; cy < big.height(); cy += 8)
            for (int cx = 0; cx < big.width(); cx += 8)
                p.fillRect(at.x() + cx, at.y() + cy, 8, 8,
                           ((cx + cy) / 8) % 2 ? QColor(200, 200, 200) : QColor(235, 235, 235));
        p.drawImage(QRect(at, big), shown);
        p.setPen(QColor(255, 220, 0));
        const int frameWidth = e.image.width() / e.frames * e.scale;
        for (int f = 1; f < e.frames; ++f)
            p.drawLine(at.x() + f * frameWidth, at.y() - 6, at.x() + f * frameWidth, at.y() - 1);
        p.drawImage(at.x() + big.width() + 12, at.y(), shown);
        p.setPen(Qt::white);
        p.drawText(at.x(), at.y() + big.height() + 15,
                   QString("%1  %2 x %3, %4 frame(s)")
                       .arg(e.name)
                       .arg(e.image.width())
                       .arg(e.image.height())
                       .arg(e.frames));
    }
    p.end();
    return Save(sheet, out) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the contact sheet's labels
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == "--sheet")
        return RenderSheet(args[1], {args[2], args[3]});
    if (args.size() == 2)
        return Generate(args[0], args[1]);
    std::fprintf(stderr, "usage: makeartwork <system folder> <host folder>\n"
                         "       makeartwork --sheet <out.png> <system folder> <host folder>\n");
    return 2;
}
