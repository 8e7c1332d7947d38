// Rendered printer destinations (ZELNOR_LPT1=pdf:PATH, pdf|COMMAND): the job
// reaches the renderer whole at its end, each job gets a file of its own, a
// job that prints nothing or cannot be rendered leaves no file, and the
// designed destinations keep their bytes whatever renderer is registered.
#include "dos_fixture.h"

#include "platform/dos.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

int calls = 0;

// A stand-in renderer: the job between brackets, so that the test sees which
// bytes it was given and that it ran once per job.
bool bracket(const uint8_t* job, size_t size, std::string& document, std::string&) {
    ++calls;
    document = "doc[" + std::string(reinterpret_cast<const char*>(job), size) + "]";
    return true;
}

bool refuse(const uint8_t*, size_t, std::string& document, std::string& error) {
    document = "partial";
    error = "font missing";
    return false;
}

class LptPdf : public ::testing::Test {
protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        calls = 0;
        lpt_set_renderer(bracket);
    }
    void TearDown() override {
        lpt_end_job();
        lpt_set_renderer(nullptr);
        ::unsetenv("ZELNOR_LPT1");
    }
    void dest(const std::string& value) { ::setenv("ZELNOR_LPT1", value.c_str(), 1); }
    static void job(const std::string& bytes) {
        ASSERT_EQ(lpt_status(), 0x90);
        for (char c : bytes) ASSERT_EQ(lpt_send(uint8_t(c)), 0x90);
        lpt_end_job();
    }
    DosTempDir dir;
};

TEST_F(LptPdf, EachJobIsRenderedIntoANewNumberedFile) {
    dir.write("label.pdf", "older");
    dest("pdf:" + dir.host("label.pdf"));
    job(std::string("A\x1bW\x01\0", 5));
    job("B");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(dir.read("label.pdf"), "older");  // an existing file is never overwritten
    EXPECT_EQ(dir.read("label-1.pdf"), std::string("doc[A\x1bW\x01\0]", 10));
    EXPECT_EQ(dir.read("label-2.pdf"), "doc[B]");
    dest("pdf:" + dir.host("report"));  // no extension: the number goes at the end
    job("C");
    job("D");
    EXPECT_EQ(dir.read("report"), "doc[C]");
    EXPECT_EQ(dir.read("report-1"), "doc[D]");
}

TEST_F(LptPdf, NothingIsLeftByAnEmptyOrFailedJob) {
    dest("pdf:" + dir.host("out.pdf"));
    ASSERT_EQ(lpt_status(), 0x90);  // the file is made at the first status check
    EXPECT_TRUE(dir.exists("out.pdf"));
    lpt_end_job();  // nothing was printed
    EXPECT_FALSE(dir.exists("out.pdf"));
    EXPECT_EQ(calls, 0);

    lpt_set_renderer(refuse);
    job("x");
    EXPECT_FALSE(dir.exists("out.pdf"));
    EXPECT_EQ(lpt_render_error(), "font missing");

    lpt_set_renderer(bracket);
    job("y");  // the next job goes out, and the message is gone
    EXPECT_EQ(dir.read("out.pdf"), "doc[y]");
    EXPECT_EQ(lpt_render_error(), "");
}

TEST_F(LptPdf, AFileThatCannotBeMadeIsAnIoErrorBeforePrinting) {
    dest("pdf:" + dir.host("missing/dir/out.pdf"));
    EXPECT_EQ(lpt_status(), LPT_IO_ERROR | LPT_SELECTED);
    EXPECT_EQ(lpt_send('x'), LPT_IO_ERROR | LPT_SELECTED);
}

TEST_F(LptPdf, APipeGetsTheDocumentAtTheJobsEnd) {
    dest("pdf|cat >" + dir.host("piped.pdf"));
    job("page");
    EXPECT_EQ(dir.read("piped.pdf"), "doc[page]");
}

TEST_F(LptPdf, OnlyPdfDestinationsAreRendered) {
    struct Case { const char* dest; bool renders; };
    const Case cases[] = {
        {"pdf:x.pdf", true}, {"pdf|lp -d labels", true}, {"PRN.OUT", false},
        {"|lp", false}, {"pdfs.out", false}, {"", false},
    };
    for (const Case& c : cases) {
        dest(c.dest);
        EXPECT_EQ(lpt_renders(), c.renders) << c.dest;
    }
    // A designed destination gets its bytes as sent, with a renderer registered.
    dest(dir.host("LPT1.OUT"));
    job(std::string("\x1b@\0Z\r\n", 6));
    EXPECT_EQ(dir.read("LPT1.OUT"), std::string("\x1b@\0Z\r\n", 6));
    EXPECT_EQ(calls, 0);
}

}  // namespace
