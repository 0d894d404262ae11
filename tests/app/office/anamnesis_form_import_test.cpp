// Reading a paper anamnesis form: the helper's answer parsing and request (picture size and format, PDF
// as it is), and the import dialog's way through scripted answers, the embedded backend's "not available"
// and a dialog closed while the answer is under way.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QCoro/QCoroTask>

#include "app/ui/office/screens/office/anamnesis/anamnesis_form_import_dialog.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/sync_world.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;

namespace {

// The offset of 3 makes ids that come from this function easy to tell from plain positions: index
// 0 gives "f1_3".
QString idFor(int index)
{
    return u"f1_"_s + QString::number(index + 3);
}

// Encodes a real picture in memory so that the decoding and scaling under test have something to
// work on. The input is PNG on purpose: a JPEG coming out proves that it was converted.
QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Answers each request with the next scripted answer and keeps the bodies.
class ScriptedImportHelper final : public AnamnesisFormImportHelper {
public:
    // The base class gets no client; callAnalysis, the step that would need one, is overridden
    // below.
    ScriptedImportHelper() : AnamnesisFormImportHelper(nullptr) {}
    std::vector<FunctionResponse> answers;
    std::vector<Row> bodies;

protected:
    // Replaces only the call itself, so building the body and reading the answer still run through
    // the real helper.
    QCoro::Task<FunctionResponse> callAnalysis(Row body) override
    {
        bodies.push_back(std::move(body));
        // Answers are used up from the front. When none is left the reply is a 500 with an empty
        // object, so an unplanned call ends like a failed one instead of reading front() of an
        // empty vector.
        FunctionResponse answer = answers.empty() ? FunctionResponse{500, Row::object()} : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        co_return answer;
    }
};

struct DialogWorld {
    std::shared_ptr<ScriptedImportHelper> helper = std::make_shared<ScriptedImportHelper>();
    std::shared_ptr<media_test::FakeFilePicker> files = std::make_shared<media_test::FakeFilePicker>();
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    // Two levels are needed: the outer one is empty while the dialog has not reported a close, the
    // inner one is empty when it closed without a result.
    std::optional<std::optional<AnamnesisFormImportResult>> closedWith;

    // Without an argument the scripted helper is used; a test that wants the real one against the
    // embedded backend passes it in.
    AnamnesisFormImportDialog::Dependencies dependencies(std::shared_ptr<AnamnesisFormImportHelper> with = nullptr)
    {
        AnamnesisFormImportDialog::Dependencies d;
        d.helper = with ? with : helper;
        d.files = files;
        d.toasts = toasts;
        // An empty camera list keeps the tests independent of the machine's cameras.
        d.capture.listCameras = [] { return QStringList(); };
        d.capture.toasts = toasts;
        return d;
    }
    // The close callback writes to closedWith through this, so the world has to outlive the
    // dialog. The tests declare the world first for that reason.
    std::unique_ptr<AnamnesisFormImportDialog> make(std::shared_ptr<AnamnesisFormImportHelper> with = nullptr)
    {
        return std::make_unique<AnamnesisFormImportDialog>(
            dependencies(std::move(with)), idFor, true,
            [this](std::optional<AnamnesisFormImportResult> result) { closedWith = std::move(result); });
    }
    QStringList shown() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
};

} // namespace

TEST(AnamnesisFormImportHelper, ParsesTheAnswer)
{
    struct Case {
        const char* name;
        Row data;
        std::optional<QString> fields; // encoded; none for no result
        QStringList skipped;
    };
    // Labels, options, groups and skipped texts are trimmed and blank ones dropped. An unknown
    // type such as "Number", with a capital, becomes text, and so does a multiselect left without
    // options. Only a real true makes a field required, not the text "true", and an info text
    // never is. Entries without a label or that are no map are left out and use up no index, so
    // "Alter" gets "f1_4" right after "f1_3".
    const std::vector<Case> cases = {
        {"no map", Row::array(), std::nullopt, {}},
        {"fields no list", Row{{"fields", "x"}}, std::nullopt, {}},
        {"empty", Row{{"fields", Row::array()}}, u"[]"_s, {}},
        {"types, options, groups, ids",
         Row{{"fields",
              {Row{{"label", " Sport "}, {"type", "select"}, {"options", {" Ja ", "", "Nein"}}, {"required", true},
                   {"group", " Allgemein "}},
               Row{{"label", "  "}, {"type", "text"}},
               Row{{"label", "Alter"}, {"type", "Number"}, {"required", "true"}},
               Row{{"label", "Wo?"}, {"type", "multiselect"}, {"options", {" ", ""}}},
               Row{{"label", "Hinweis"}, {"type", "info"}, {"required", true}},
               "kein Feld"}},
             {"skipped", {" Name ", "", "Geburtsdatum"}}},
         uR"([{"id":"f1_3","label":"Sport","type":"select","required":true,"options":["Ja","Nein"],"group":"Allgemein"},)"
         uR"({"id":"f1_4","label":"Alter","type":"text","required":false},)"
         uR"({"id":"f1_5","label":"Wo?","type":"text","required":false},)"
         uR"({"id":"f1_6","label":"Hinweis","type":"info","required":false}])"_s,
         {u"Name"_s, u"Geburtsdatum"_s}},
        {"a text that begins with U+FEFF keeps it",
         Row{{"fields", {Row{{"label", "\xEF\xBB\xBFSport"}, {"type", "select"}, {"options", {"\xEF\xBB\xBFJa"}}}}},
             {"skipped", {"\xEF\xBB\xBFName"}}},
         u"[{\"id\":\"f1_3\",\"label\":\"\uFEFFSport\",\"type\":\"select\",\"required\":false,\"options\":[\"\uFEFFJa\"]}]"_s,
         {u"\uFEFFName"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AnamnesisFormImportResult> result = AnamnesisFormImportHelper::parseResponse(c.data, idFor);
        // Having no result differs from a result without fields, which encodes as "[]". Stopping
        // on a mismatch here protects the dereferences below.
        ASSERT_EQ(result.has_value(), c.fields.has_value());
        if (!result)
            continue;
        // In the last case the bytes EF BB BF are U+FEFF in UTF-8. The character must survive in
        // the label, the option and the skipped text, so trimming must not treat it as a blank.
        EXPECT_EQ(AnamnesisFormField::encode(result->fields), *c.fields);
        EXPECT_EQ(result->skipped, c.skipped);
    }
    // A skipped value that is no list throws, while fields that are no list quietly give no
    // result. Callers of parseResponse have to handle both ways; a missing skipped simply gives an
    // empty list.
    EXPECT_ANY_THROW(AnamnesisFormImportHelper::parseResponse(Row{{"fields", Row::array()}, {"skipped", "x"}}, idFor));
}

TEST(AnamnesisFormImportHelper, PicturesAreSentAsJpegOfAtMost1600Pixels)
{
    struct Case {
        int width, height;
        QSize sent;
    };
    // The longer side is brought down to 1600 and the other follows in proportion, rounded: 2000 ×
    // 1600 / 3000 = 1066.7 gives 1067, and for the upright picture 1200 × 1600 / 4000 gives 480.
    // Pictures already within the limit keep their size and are not enlarged.
    const Case cases[] = {{3000, 2000, {1600, 1067}}, {4000, 3000, {1600, 1200}}, {1200, 4000, {480, 1600}},
                          {1600, 1600, {1600, 1600}}, {300, 200, {300, 200}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const QByteArray jpeg = AnamnesisFormImportHelper::compressImage(pngOf(c.width, c.height));
        // FF D8 is the marker that every JPEG file starts with.
        EXPECT_TRUE(jpeg.startsWith("\xFF\xD8")) << "JPEG";
        EXPECT_EQ(QImage::fromData(jpeg).size(), c.sent);
    }
    // compressImage itself throws on bytes that are no picture; analyzeImage, checked further
    // down, turns this into no result and a log line.
    EXPECT_ANY_THROW(AnamnesisFormImportHelper::compressImage("kein Bild"));

    // Through the embedded backend: the request as sent, and "not available" as no result.
    sync_test::SyncWorld world;
    AnamnesisFormImportHelper helper(world.client);
    EXPECT_FALSE(world.run(helper.analyzeImage(pngOf(3000, 2000), idFor, true)).has_value());
    std::optional<LoggedRequest> sent;
    // The log also holds requests to other targets, so the loop picks out the analysis call and
    // keeps the latest one.
    for (const LoggedRequest& request : world.controls.requests()) {
        if (request.target == u"analyze_anamnesis_form"_s)
            sent = request;
    }
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->params["mime_type"], "image/jpeg");
    EXPECT_EQ(sent->params["skip_complaint_questions"], true);
    // Decoding the sent text again shows that the scaled JPEG went out and not the PNG that was
    // passed in.
    const QByteArray image = QByteArray::fromBase64(QByteArray::fromStdString(sent->params["file_base64"].get<std::string>()));
    EXPECT_EQ(QImage::fromData(image, "JPEG").size(), QSize(1600, 1067));
    EXPECT_FALSE(world.run(helper.analyzeImage("kein Bild", idFor, false)).has_value());
    EXPECT_TRUE(world.log.contains(u"Could not decode anamnesis form image: Could not decode image"_s)) << world.log.lines().join(u'\n').toStdString();
}

TEST(AnamnesisFormImportHelper, AFailedOrMalformedAnswerGivesNoneWithALogLine)
{
    struct Case {
        const char* name;
        FunctionResponse answer;
        bool result;
        QString logged;
    };
    // The two malformed answers take different ways: options that are no list throw while parsing
    // and are logged as an error, whereas fields that are no list give no result without a log
    // line. A bad status is logged with its code and body.
    const std::vector<Case> cases = {
        {"fine", {200, Row{{"fields", {Row{{"label", "Beruf"}}}}}}, true, QString()},
        {"status 500", {500, Row{{"error", "x"}}}, false, uR"(analyze_anamnesis_form failed: 500 {"error":"x"})"_s},
        {"options no list", {200, Row{{"fields", {Row{{"label", "Wo"}, {"type", "select"}, {"options", "Knie"}}}}}}, false,
         u"Error invoking analyze_anamnesis_form: "_s},
        {"fields no list", {200, Row{{"fields", "x"}}}, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture for each case, set up before the call, keeps lines of earlier cases out of the
        // check for an empty log.
        DevLogCapture log;
        ScriptedImportHelper helper;
        helper.answers = {c.answer};
        // The length 6 is needed because the bytes contain a NUL: without it QByteArray would stop
        // there and hold only "%PDF". A PDF has to arrive byte for byte, as the base64 check below
        // shows.
        const std::optional<AnamnesisFormImportResult> result =
            QCoro::waitFor(helper.analyzePdf(QByteArray("%PDF\x00\xff", 6), idFor, false));
        EXPECT_EQ(result.has_value(), c.result);
        ASSERT_EQ(helper.bodies.size(), 1u);
        EXPECT_EQ(helper.bodies[0]["file_base64"], QByteArray("%PDF\x00\xff", 6).toBase64().toStdString());
        EXPECT_EQ(helper.bodies[0]["mime_type"], "application/pdf");
        EXPECT_EQ(helper.bodies[0]["skip_complaint_questions"], false);
        if (c.logged.isEmpty())
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
        else
            EXPECT_TRUE(log.contains(c.logged)) << log.lines().join(u'\n').toStdString();
    }
}

TEST(AnamnesisFormImportDialog, ClosesWithFieldsOrSkippedTextsOtherwiseReturnsToIdle)
{
    const Row oneField{{"fields", {Row{{"label", "Allergien"}, {"type", "textarea"}}}}};
    const Row onlySkipped{{"fields", Row::array()}, {"skipped", {"Name"}}};
    const Row nothing{{"fields", Row::array()}};
    struct Case {
        const char* name;
        FunctionResponse answer;
        int fields; // -1: stays open
        QStringList toasts;
    };
    // Skipped texts alone are enough to close with a result of zero fields. Only an answer with
    // neither fields nor skipped texts keeps the dialog open, with a different message than a
    // failed call.
    const std::vector<Case> cases = {
        {"one field", {200, oneField}, 1, {}},
        {"only skipped texts", {200, onlySkipped}, 0, {}},
        {"nothing recognised", {200, nothing}, -1, {u"error: "_s + AnamnesisFormImportDialog::kNothingFoundText}},
        {"a failed call", {500, Row{{"error", "x"}}}, -1, {u"error: "_s + AnamnesisFormImportDialog::kFailedText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogWorld world;
        world.helper->answers = {c.answer};
        world.files->next = PickedImageFile{u"Bogen.PDF"_s, QByteArray("%PDF-1.4 Bogen")};
        auto dialog = world.make();
        EXPECT_EQ(dialog->headText(), AnamnesisFormImportDialog::kIdleText);
        // The task covers the pick, the analysis and the closing or the toast, so everything can
        // be checked once it has finished.
        QCoro::waitFor(dialog->pickFile());
        EXPECT_EQ(world.shown(), c.toasts);
        ASSERT_EQ(world.helper->bodies.size(), 1u);
        EXPECT_EQ(world.helper->bodies[0]["mime_type"], "application/pdf") << "any letter case of .pdf";
        EXPECT_EQ(world.helper->bodies[0]["file_base64"], QByteArray("%PDF-1.4 Bogen").toBase64().toStdString());
        EXPECT_TRUE(dialog->shownImage().isNull()) << "no picture for a PDF";
        EXPECT_EQ(world.files->asked.back(), QStringList({u"pdf"_s, u"jpg"_s, u"jpeg"_s, u"png"_s}));
        // An open dialog must be back in its idle state, so that another file can be picked, as
        // the steps after this loop do.
        if (c.fields < 0) {
            EXPECT_FALSE(world.closedWith.has_value());
            EXPECT_FALSE(dialog->isAnalysing());
            EXPECT_EQ(dialog->headText(), AnamnesisFormImportDialog::kIdleText);
            continue;
        }
        // The outer level is tested first, since the inner one may only be looked at when the
        // dialog has closed.
        ASSERT_TRUE(world.closedWith.has_value() && world.closedWith->has_value());
        EXPECT_EQ((*world.closedWith)->fields.size(), c.fields);
        if (c.fields == 1) {
            EXPECT_EQ((*world.closedWith)->fields[0].id, u"f1_3"_s);
        }
    }

    // A cancelled pick and a file without bytes.
    DialogWorld world;
    auto dialog = world.make();
    // No file has been set, which stands for a cancelled pick and stays silent. Only the second
    // pick, a file with no bytes, gives the single toast expected below, and neither reaches the
    // helper.
    QCoro::waitFor(dialog->pickFile());
    world.files->next = PickedImageFile{u"Bogen.png"_s, QByteArray()};
    QCoro::waitFor(dialog->pickFile());
    EXPECT_EQ(world.shown(), QStringList{u"error: Datei konnte nicht gelesen werden."_s});
    EXPECT_TRUE(world.helper->bodies.empty());

    // A picture is shown while it is read.
    world.toasts->shown.clear();
    world.helper->answers = {{200, oneField}};
    world.files->next = PickedImageFile{u"Bogen.png"_s, pngOf(300, 200)};
    QCoro::waitFor(dialog->pickFile());
    ASSERT_EQ(world.helper->bodies.size(), 1u);
    // The picked PNG is announced as JPEG because pictures are converted before sending, unlike
    // PDFs.
    EXPECT_EQ(world.helper->bodies[0]["mime_type"], "image/jpeg");
    EXPECT_EQ(dialog->shownImage().size(), QSize(300, 200));
}

TEST(AnamnesisFormImportDialog, EmbeddedBackendIsNotAvailableAndALateAnswerIsIgnored)
{
    sync_test::SyncWorld backend;
    const auto helper = std::make_shared<AnamnesisFormImportHelper>(backend.client);
    DialogWorld world;
    world.files->next = PickedImageFile{u"Bogen.pdf"_s, QByteArray("%PDF")};
    auto dialog = world.make(helper);
    // The embedded backend does not offer the analysis, which the dialog treats like any failed
    // call: a toast, and it stays open.
    backend.run(dialog->pickFile());
    EXPECT_EQ(world.shown(), QStringList{u"error: "_s + AnamnesisFormImportDialog::kFailedText});
    EXPECT_FALSE(world.closedWith.has_value());

    // Closed while the backend still answers: nothing happens afterwards.
    world.toasts->shown.clear();
    // The delay keeps the call pending long enough for the dialog to be destroyed in the middle of
    // it.
    backend.controls.setAnswerDelay(std::chrono::milliseconds(200));
    // A QCoro task starts running when it is called and returns at its first real wait, so the
    // analysis is already under way on the next line. The task is held here and not in the dialog,
    // so it can still be run to its end after the dialog is gone.
    QCoro::Task<void> picking = dialog->pickFile();
    EXPECT_TRUE(dialog->isAnalysing());
    // From here on the resumed coroutine must notice that the dialog no longer exists before it
    // touches a member, shows a toast or calls the close callback.
    dialog.reset();
    backend.run(std::move(picking));
    EXPECT_TRUE(world.shown().isEmpty());
    EXPECT_FALSE(world.closedWith.has_value());
}
