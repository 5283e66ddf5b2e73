#include "pdf/subset_tags.h"

#include <QList>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A small file laid out as Qt writes one: objects, then the cross-reference table and trailer.
struct File {
    QByteArray bytes;
    std::vector<qint64> offsets;  // of object 1, 2, ...
};

File file_of(const QList<QByteArray>& objects) {
    File file;
    file.bytes = "%PDF-1.4\n";
    for (qsizetype i = 0; i < objects.size(); ++i) {
        file.offsets.push_back(file.bytes.size());
        file.bytes += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qint64 xref = file.bytes.size();
    file.bytes += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n";
    file.bytes += "0000000000 65535 f \n";
    for (const qint64 offset : file.offsets)
        file.bytes += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    file.bytes += "trailer\n<<\n/Size " + QByteArray::number(objects.size() + 1) +
                  " \n/Root 1 0 R\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return file;
}

// Whether every offset of the table and startxref point where they should.
void expect_consistent(const QByteArray& bytes, int objects) {
    const auto start = QRegularExpression("startxref\n(\\d+)\n").match(QString::fromLatin1(bytes));
    ASSERT_TRUE(start.hasMatch());
    const qint64 xref = start.captured(1).toLongLong();
    ASSERT_TRUE(bytes.mid(xref).startsWith("xref\n"));
    const qsizetype table = bytes.indexOf('\n', xref + 5) + 1;
    for (int i = 1; i <= objects; ++i) {
        const qint64 offset = bytes.mid(table + 20 * i, 10).toLongLong();
        EXPECT_TRUE(bytes.mid(offset).startsWith(QByteArray::number(i) + " 0 obj\n")) << i;
    }
}

const QList<QByteArray> FONT_OBJECTS{
    "<< /Type /Catalog >>",
    "<< /Length 3 >>\nstream\n/BaseFont /Name\nendstream",
    "<< /Type /FontDescriptor\n/FontName /QMAAAA+Plovane-Regular\n/Flags 4 \n>>",
    "<< /Type /Font\n/Subtype /CIDFontType2\n/BaseFont /Plovane-Regular\n/FontDescriptor 3 0 R\n>>",
    "<< /Type /FontDescriptor\n/FontName /QNAAAA+Plovane-Bold\n>>",
    "<< /Type /Font\n/Subtype /Type0\n/BaseFont /Plovane-Regular\n/Encoding /Identity-H\n>>",
    "<< /Type /Font\n/Subtype /Type0\n/BaseFont /Plovane-Bold\n>>",
    "<< /Type /Font\n/Subtype /Type1\n/BaseFont /Helvetica\n>>",
};

TEST(SubsetTags, EveryFontTakesItsDescriptorsTagAndTheOffsetsFollow) {
    const File file = file_of(FONT_OBJECTS);
    const qint64 base = file.offsets[1];
    const QByteArray mended =
        file.bytes.left(base) + pdf::tag_subset_fonts(file.bytes.mid(base), base);
    expect_consistent(mended, static_cast<int>(FONT_OBJECTS.size()));
    EXPECT_EQ(mended.count("/BaseFont /QMAAAA+Plovane-Regular\n"), 2);
    EXPECT_EQ(mended.count("/BaseFont /QNAAAA+Plovane-Bold\n"), 1);
    EXPECT_EQ(mended.count("/FontName /QMAAAA+Plovane-Regular\n"), 1);
    // A font without a descriptor, and a stream's bytes, stay as they were.
    EXPECT_EQ(mended.count("/BaseFont /Helvetica\n"), 1);
    EXPECT_EQ(mended.count("stream\n/BaseFont /Name\nendstream"), 1);
    // Mending twice changes nothing more.
    EXPECT_EQ(pdf::tag_subset_fonts(mended.mid(base), base), mended.mid(base));
}

TEST(SubsetTags, ATailNotLaidOutAsExpectedIsLeftAlone) {
    const File file = file_of(FONT_OBJECTS);
    const qint64 base = file.offsets[1];
    const QByteArray tail = file.bytes.mid(base);
    struct Case {
        QByteArray tail;
        qint64 base;
        const char* why;
    };
    QByteArray no_start = tail;
    no_start.replace("startxref", "startxrek");
    QByteArray bad_table = tail;
    bad_table.replace("xref\n0 9", "xref\n0 x");
    const Case cases[] = {
        {tail.left(tail.size() - 40), base, "cut short before its trailer"},
        {no_start, base, "no startxref"},
        {bad_table, base, "an unreadable table"},
        {tail, base + 7, "the table is not where startxref says"},
        {tail.mid(tail.indexOf("xref")), file.bytes.indexOf("xref"), "no object held"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pdf::tag_subset_fonts(c.tail, c.base), c.tail);
    }
}

}  // namespace
