// Record line, ordering, gamma table, result log, scalar direction value, model-file
// selection and both model-file formats (read back through CONFIG and a JSON parser),
// the loss of only the output whose file cannot be written, and what a failed standard
// output lost.
#include "driver/outputs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "driver/config_keys.h"
#include "driver/options.h"
#include "foundation/config.h"
#include "tests/scratch_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The plan of the outputs `s` asks for, over the pairs of `keymap`, checked and opened.
output_plan plan_for(const run_settings& s, const key_map& keymap = {{1, {0}}},
                     const std::vector<std::string>& names = {}) {
    style_values style;
    // The style keeps its default values unless graphs are asked for. Only then is it checked
    // through a driver_settings that wraps the run settings.
    if (s.produce_graph) {
        driver_settings settings;
        settings.run = s;
        EXPECT_TRUE(drawing_style_accepted(settings, style));
    }
    std::unique_ptr<output_plan> plan = plan_outputs(names, keymap, s, {}, style);
    EXPECT_TRUE(plan != nullptr);
    // A null plan is reported through EXPECT_TRUE, and an empty plan is returned in its place, so
    // the calling test goes on and fails on its own checks instead of dereferencing null.
    return plan ? std::move(*plan) : output_plan{};
}

// Sets only the scalar fields and leaves the model empty, so the record line counts zero states.
// The defaults 0.01 and 0.05 are the mrg_eps and ann_err values seen in the result-log and
// model-selection expectations.
RECORD__ make_record(std::uint32_t src, std::uint32_t tgt, std::uint32_t delay, double gamma,
                     double mrg_eps = 0.01, double ann_err = 0.05) {
    RECORD__ r;
    r.src = src;
    r.tgt = tgt;
    r.delay = delay;
    r.gamma = gamma;
    r.mrg_eps = mrg_eps;
    r.ann_err = ann_err;
    return r;
}

// Two states over two source symbols; state 1 has no transition on symbol 1.
RECORD__ two_state_record() {
    // Source 0, target 1, delay 3, gamma 0.25, mrg_eps 0.02 and ann_err 0.05 are the numbers that
    // the exact text and JSON layouts below expect.
    RECORD__ r = make_record(0, 1, 3, 0.25, 0.02, 0.05);
    // aut maps each state to its next state per symbol. The -1 marks the missing transition of
    // state 1 on symbol 1, and the text model writes that row as "0 -1".
    r.model.aut = {{0, {{symbol(0), 1}, {symbol(1), 0}}}, {1, {{symbol(0), 0}, {symbol(1), -1}}}};
    // pit holds each state's values per symbol, in symbol order, so state 0's row reads "0.25
    // 0.75".
    r.model.pit = {{0, {0.25, 0.75}}, {1, {1.0, 0.0}}};
    return r;
}

std::string line_of(const RECORD__& r) {
    std::ostringstream out;
    out << r;
    return out.str();
}

// Expected: src 0, tgt 1, delay 1, gamma 0.25, mrg_eps 0.02, ann_err 0.5, then 3 for the number of
// states in aut. Each value is followed by a blank, with no newline at the end.
TEST(RecordLine, SevenValuesEachFollowedByABlank) {
    RECORD__ r = make_record(0, 1, 1, 0.25, 0.02, 0.5);
    r.model.aut = {{0, {{symbol(0), 1}}}, {1, {{symbol(0), 2}}}, {2, {{symbol(0), 0}}}};
    EXPECT_EQ(line_of(r), "0 1 1 0.25 0.02 0.5 3 ");
}

TEST(RecordLine, DoublesInDefaultFormatAndNoModelCountsZeroStates) {
    // Default stream formatting keeps six significant digits, so 0.1234567 prints as 0.123457,
    // 1e-5 as 1e-05 and 1e6 as 1e+06. No model gives the final 0.
    EXPECT_EQ(line_of(make_record(2, 0, 7, 0.1234567, 1e-5, 1e6)), "2 0 7 0.123457 1e-05 1e+06 0 ");
}

// The comparator is a strict "comes first" test on gamma alone: equal gammas compare false
// whatever their sources and targets, as the third check shows.
TEST(RecordComparator, OrdersByDescendingGamma) {
    EXPECT_TRUE(record_comparator(make_record(0, 1, 1, 0.6), make_record(0, 1, 1, 0.4)));
    EXPECT_FALSE(record_comparator(make_record(0, 1, 1, 0.4), make_record(0, 1, 1, 0.6)));
    EXPECT_FALSE(record_comparator(make_record(0, 1, 1, 0.4), make_record(1, 0, 1, 0.4)));
}

std::string gamma_table(const record_list& records, const key_map& keymap) {
    std::ostringstream out;
    write_gamma_table(out, records, keymap);
    return out.str();
}

// The records arrive in delay order 3, 1, 2, yet the row reads 0.1 0.2 0.3, so the table orders a
// pair's gammas by delay, not by list position.
TEST(GammaTable, OneRowPerPairWithGammasByAscendingDelay) {
    const record_list records = {make_record(0, 1, 3, 0.3), make_record(0, 1, 1, 0.1),
                                 make_record(0, 1, 2, 0.2)};
    EXPECT_EQ(gamma_table(records, {{1, {0}}}), "0.1 0.2 0.3 \n");
}

TEST(GammaTable, RowsFollowTargetsThenSources) {
    const record_list records = {make_record(0, 1, 1, 0.5), make_record(1, 0, 1, 0.125)};
    // The keymap maps each target to its sources. Entry {0,{1}} is pair 1 -> 0 with gamma 0.125
    // and gives the first row; {1,{0}} is 0 -> 1 with 0.5 and gives the second.
    EXPECT_EQ(gamma_table(records, {{0, {1}}, {1, {0}}}), "0.125 \n0.5 \n");
}

TEST(GammaTable, PairWithoutRecordsGivesAnEmptyRow) {
    // Three pairs (1 -> 0, 2 -> 0, 0 -> 1) and no records give three newline-only rows, so the row
    // count follows the keymap.
    EXPECT_EQ(gamma_table({}, {{0, {1, 2}}, {1, {0}}}), "\n\n\n");
}

TEST(ResultLog, OneLinePerRecordInListOrder) {
    std::ostringstream out;
    // The first record has the larger source and delay, and it still prints first, so neither
    // field reorders the log.
    write_result_log(out, {make_record(1, 0, 2, 0.5), make_record(0, 1, 1, 0.25)});
    EXPECT_EQ(out.str(), "1 0 2 0.5 0.01 0.05 0 \n0 1 1 0.25 0.01 0.05 0 \n");
}

TEST(ScalarDirection, SumsGammaFromZeroMinusFromOneAboveThreshold) {
    // Worked values. At threshold 0.5 over delays 1..1, the 0.4 of 0 -> 1 is dropped and the 0.6
    // of 1 -> 0 is subtracted, giving -0.6. Over delays 1..2 this adds 0.9 and subtracts 0.7. With
    // threshold 0 over 2..2, only 0.9 - 0.7 is left.
    record_list records = {make_record(0, 1, 1, 0.4), make_record(1, 0, 1, 0.6),
                           make_record(0, 1, 2, 0.9), make_record(1, 0, 2, 0.7)};
    EXPECT_DOUBLE_EQ(binaryproc_(records, 0.5, 1, 1), -0.6);
    EXPECT_DOUBLE_EQ(binaryproc_(records, 0.5, 1, 2), -0.6 + (0.9 - 0.7));
    EXPECT_DOUBLE_EQ(binaryproc_(records, 0.0, 2, 2), 0.9 - 0.7);
}

TEST(ScalarDirection, LaterRecordOfSameDelayAndSourceWins) {
    // With include-self, 0 -> 0 comes after 0 -> 1 and decides the entry of source 0.
    record_list records = {make_record(0, 1, 1, 0.3), make_record(0, 0, 1, 0.8)};
    // The later 0 -> 0 record at 0.8 replaces the 0 -> 1 record at 0.3 as source 0's entry for
    // delay 1, so the sum is 0.8, neither 0.3 nor 1.1.
    EXPECT_DOUBLE_EQ(binaryproc_(records, 0.0, 1, 1), 0.8);
}

TEST(ScalarDirection, EmptyRangesAndListsGiveZero) {
    record_list records = {make_record(0, 1, 1, 0.3)};
    // A range whose start is above its end (2..1) sums nothing. The next check drops the only
    // record because 0.3 is under the threshold 0.5. An empty list gives 0 for any range.
    EXPECT_EQ(binaryproc_(records, 0.0, 2, 1), 0.0);
    EXPECT_EQ(binaryproc_(records, 0.5, 1, 1), 0.0);
    record_list none;
    EXPECT_EQ(binaryproc_(none, 0.0, 1, 10), 0.0);
}

TEST(ScalarDirection, RangeUpToTheLargestDelayEnds) {
    const unsigned top = std::numeric_limits<unsigned>::max();
    record_list records = {make_record(0, 1, top, 0.3)};
    // A delay range that ends at the largest unsigned value must still end, and must count the
    // record at that delay once, giving 0.3.
    EXPECT_DOUBLE_EQ(binaryproc_(records, 0.0, top - 1, top), 0.3);
}

TEST(NameSuffix, IndicesOrNames) {
    EXPECT_EQ(name_suffix(0, 1, 3, {}), "_0_1_DEL_3");
    // With names, source index 0 picks "A" and target index 1 picks "B". Without them the indices
    // themselves appear, and the delay always follows "_DEL_".
    EXPECT_EQ(name_suffix(0, 1, 3, {"A", "B"}), "_A_B_DEL_3");
}

std::vector<double> gammas_of(const std::vector<const RECORD__*>& chosen) {
    std::vector<double> g;
    for (const RECORD__* r : chosen) g.push_back(r->gamma);
    return g;
}

TEST(ModelSelection, StrictFiltersInDescendingGamma) {
    record_list records = {make_record(0, 1, 1, 0.2, 0.01, 0.05), make_record(0, 1, 2, 0.0),
                           make_record(0, 1, 3, 0.7, 0.01, 0.1),  // error equals the maximum
                           make_record(0, 1, 4, 0.5, 0.01, 0.09)};
    // The arguments are gamma minimum 0.0, maximum error 0.1 and count 0. Gamma 0.0 is dropped and
    // error 0.1 is dropped, so both bounds are exclusive. That leaves 0.5 and 0.2, highest first.
    EXPECT_EQ(gammas_of(select_model_records(records, 0.0, 0.1, 0)),
              (std::vector<double>{0.5, 0.2}));
}

TEST(ModelSelection, MaximumCountKeepsTheBest) {
    const struct {
        int max_files;
        std::vector<double> expected;
    } cases[] = {{2, {0.9, 0.7}}, {-1, {0.9, 0.7, 0.5, 0.3, 0.1}}, {0, {0.9, 0.7, 0.5, 0.3, 0.1}}};
    for (const auto& c : cases) {
        record_list records;
        // The gammas are inserted out of order, so the expected lists also check the sort.
        for (double g : {0.3, 0.9, 0.1, 0.5, 0.7}) records.push_back(make_record(0, 1, 1, g));
        EXPECT_EQ(gammas_of(select_model_records(records, 0.0, 0.1, c.max_files)), c.expected)
            << "max " << c.max_files;
    }
}

TEST(ModelSelection, GammaThatIsNotANumberIsNeverChosenAndSortsSafely) {
    record_list records;
    for (double g : {0.3, std::nan(""), 0.9, std::nan(""), 0.5})
        records.push_back(make_record(0, 1, 1, g));
    // With minimum -1.0 every number passes, yet both NaN gammas are left out, and the other three
    // still come back as 0.9, 0.5, 0.3.
    EXPECT_EQ(gammas_of(select_model_records(records, -1.0, 0.1, 0)),
              (std::vector<double>{0.9, 0.5, 0.3}));
}

TEST(TextModel, ExactLayout) {
    std::ostringstream out;
    write_text_model(out, two_state_record(), {});
    // Each block is a "#" header line followed by its values. The CONNX and PITILDE tables have
    // one row per state, a blank after each value and a closing empty line. The ANNERR, MRGEPS and
    // GAMMA headers carry a trailing blank. Without names, SEQNAME and SEQNAMEB hold the indices 0
    // and 1.
    EXPECT_EQ(out.str(),
              "#SEQNAME\n0\n#SEQNAMEB\n1\n#CONNX\n1 0 \n0 -1 \n\n#PITILDE\n0.25 0.75 \n1 0 \n\n"
              "#DELAY\n3\n#ANNERR \n0.05\n#MRGEPS \n0.02\n#GAMMA \n0.25\n");
}

TEST(TextModel, ReadsBackThroughConfigBlockByBlock) {
    scratch_dir dir;
    run_settings settings;
    settings.produce_models = true;
    settings.json_models = false;
    settings.model_prefix = dir.path() + "/";
    record_list records = {two_state_record()};
    output_plan plan = plan_for(settings, {{1, {0}}}, {"src name", "T"});
    ASSERT_TRUE(output_model_files(records, {"src name", "T"}, settings, plan));

    // The file name joins the prefix, "model", the name suffix built from both names and delay 3,
    // and ".mod"; the blank inside the source name is kept.
    const CONFIG file(dir.file("model_src name_T_DEL_3.mod"));
    std::map<int, std::map<symbol, int>> connx;
    std::map<int, std::map<symbol, double>> pitilde;
    // set_map reads each table back into maps keyed by state, then symbol, and these must equal
    // aut and pit, so the table layout survives a round trip through CONFIG.
    file.set_map(connx, "CONNX");
    file.set_map(pitilde, "PITILDE");
    EXPECT_EQ(connx,
              (std::map<int, std::map<symbol, int>>{{0, {{symbol(0), 1}, {symbol(1), 0}}},
                                                    {1, {{symbol(0), 0}, {symbol(1), -1}}}}));
    EXPECT_EQ(pitilde,
              (std::map<int, std::map<symbol, double>>{{0, {{symbol(0), 0.25}, {symbol(1), 0.75}}},
                                                       {1, {{symbol(0), 1.0}, {symbol(1), 0.0}}}}));
    // Every variable starts at a value different from the expected one, so each check passes only
    // if set assigned it from the file.
    unsigned delay = 0;
    double ann = 0, eps = 0, gamma = 0;
    std::string src, tgt;
    file.set(delay, "DELAY");
    file.set(ann, "ANNERR");
    file.set(eps, "MRGEPS");
    file.set(gamma, "GAMMA");
    file.set(src, "SEQNAME");
    file.set(tgt, "SEQNAMEB");
    EXPECT_EQ(delay, 3u);
    EXPECT_DOUBLE_EQ(ann, 0.05);
    EXPECT_DOUBLE_EQ(eps, 0.02);
    EXPECT_DOUBLE_EQ(gamma, 0.25);
    EXPECT_EQ(src, "src");  // one token: a name with a blank reads up to the blank
    EXPECT_EQ(tgt, "T");
}

TEST(TextModel, NoneWrittenMeansNoFileAndIsSaid) {
    scratch_dir dir;
    run_settings settings;
    settings.produce_models = true;
    settings.json_models = false;
    settings.model_prefix = dir.path() + "/";
    // The only record has gamma 0.0, which fails the exclusive minimum 0. The call still returns
    // true, prints the notice and leaves the directory empty.
    record_list records = {make_record(0, 1, 1, 0.0)};
    output_plan plan = plan_for(settings);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(output_model_files(records, {}, settings, plan));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vantrel: no model passed -g 0 and -A 0.1: no model file written\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(JsonModel, CompactSortedAndParsable) {
    scratch_dir dir;
    run_settings settings;
    settings.produce_models = true;
    settings.model_prefix = dir.path() + "/";
    // json_models is left at its default here and the output is model.json, while the text tests
    // must set it to false, so JSON is the default format.
    record_list records = {two_state_record(), make_record(1, 0, 2, 0.5)};
    records[1].model.aut = {{0, {{symbol(0), 0}}}};
    records[1].model.pit = {{0, {1.0}}};
    output_plan plan = plan_for(settings);
    ASSERT_TRUE(output_model_files(records, {}, settings, plan));

    const std::string text = read_file(dir.file("model.json"));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The document is a single line: it has no blank or tab anywhere, and its only newline is the
    // last character.
    EXPECT_EQ(text.find_first_of(" \t"), std::string::npos);
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    // Members are sorted by key, and each model map is an array of [state, row] pairs. pit values
    // keep a decimal point, as in 1.0. Without names, src and tgt are indices. mrg_eps and ann_err
    // are not written.
    EXPECT_EQ(text,
              "{\"_0_1_DEL_3.mod\":{\"aut\":[[0,[1,0]],[1,[0,-1]]],\"delay\":3,\"gamma\":0.25,"
              "\"pit\":[[0,[0.25,0.75]],[1,[1.0,0.0]]],\"src\":0,\"tgt\":1},"
              "\"_1_0_DEL_2.mod\":{\"aut\":[[0,[0]]],\"delay\":2,\"gamma\":0.5,"
              "\"pit\":[[0,[1.0]]],\"src\":1,\"tgt\":0}}\n");
    const nlohmann::json parsed = nlohmann::json::parse(text);
    // Parsing back confirms valid JSON: aut entry 1 is state 1, whose row holds -1 at index 1, and
    // state 0's second pit value is 0.75.
    EXPECT_EQ(parsed["_0_1_DEL_3.mod"]["aut"][1][1][1], -1);
    EXPECT_DOUBLE_EQ(parsed["_0_1_DEL_3.mod"]["pit"][0][1][1].get<double>(), 0.75);
}

TEST(JsonModel, NamesAreStringsAndEmptyModelsHaveEmptyTables) {
    // Given names, src and tgt become strings with the quotes intact. A record without a model
    // gets empty arrays rather than missing members, and delay stays an unsigned number.
    const nlohmann::json m = json_model(make_record(0, 1, 4, 0.0, 0.0, 1e6), {"A \"x\"", "B"});
    EXPECT_EQ(m["src"], "A \"x\"");
    EXPECT_EQ(m["tgt"], "B");
    EXPECT_TRUE(m["aut"].is_array() && m["aut"].empty());
    EXPECT_TRUE(m["pit"].is_array() && m["pit"].empty());
    EXPECT_TRUE(m["delay"].is_number_unsigned());
}

// An empty object rather than null, so that a reader expecting an object takes it.
TEST(JsonModel, NothingWrittenGivesAnEmptyObjectAndIsSaid) {
    scratch_dir dir;
    run_settings settings;
    settings.produce_models = true;
    // The prefix is joined directly to "model.json", giving p_model.json.
    settings.model_prefix = dir.path() + "/p_";
    // A minimum of 2 excludes the 0.5 record. Unlike text models, the JSON file is still written
    // and holds "{}" with a newline, and the notice names its path.
    settings.gamma_min = 2;
    record_list records = {make_record(0, 1, 1, 0.5)};
    output_plan plan = plan_for(settings);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(output_model_files(records, {}, settings, plan));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vantrel: no model passed -g 2 and -A 0.1: " + dir.file("p_model.json") +
                  " holds no model\n");
    EXPECT_EQ(read_file(dir.file("p_model.json")), "{}\n");
}

TEST(JsonModel, NameThatIsNotUtf8StillGivesAParsableDocument) {
    nlohmann::json root;
    // The source name ends in a byte that is not valid UTF-8. json_document must still produce
    // text that parses without throwing and gives an object.
    root["k"] = json_model(make_record(0, 1, 1, 0.5), {"caf\xe9", "B"});
    const std::string text = json_document(root);
    nlohmann::json parsed;
    EXPECT_NO_THROW(parsed = nlohmann::json::parse(text));
    EXPECT_TRUE(parsed.is_object());
}

TEST(JsonModel, NotFiniteValuesAreNull) {
    nlohmann::json root;
    // JSON has no literal for NaN or infinities, so a NaN gamma is written as null.
    root["k"] = json_model(make_record(0, 1, 1, std::nan("")), {});
    EXPECT_THAT(json_document(root), HasSubstr("\"gamma\":null"));
}

// A file that cannot be written after the loop (here its directory went, with the
// temporary in it) loses only its own output, is named on standard error, and makes the
// run's outputs report failure.
TEST(Outputs, UnwritableFileLosesOnlyItsOwnOutput) {
    scratch_dir dir;
    run_settings settings;
    settings.print_gamma = true;
    settings.gamma_file = dir.file("missing/gamma.txt");
    settings.produce_log = true;
    settings.log_file = dir.file("result.log");
    settings.produce_models = true;
    settings.model_prefix = dir.file("absent/");
    record_list records = {two_state_record()};
    std::filesystem::create_directory(dir.file("missing"));
    std::filesystem::create_directory(dir.file("absent"));
    // The plan is made while both directories exist, so planning succeeds. Removing them
    // afterwards makes only the later writes fail.
    output_plan plan = plan_for(settings);
    std::filesystem::remove_all(dir.file("missing"));
    std::filesystem::remove_all(dir.file("absent"));

    ::testing::internal::CaptureStderr();
    const bool all = write_outputs(records, {}, {{1, {0}}}, settings, plan);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(all);
    // The log, in the surviving directory, is written in full: the record line ends with its 2
    // states.
    EXPECT_EQ(read_file(settings.log_file), "0 1 3 0.25 0.02 0.05 2 \n");
    EXPECT_THAT(err, HasSubstr(settings.gamma_file));
    EXPECT_THAT(err, HasSubstr(dir.file("absent/model.json")));
}

TEST(Outputs, GammaTableWithoutFileGoesToStandardOutput) {
    run_settings settings;
    settings.print_gamma = true;
    settings.scalar_dir = true;
    record_list records = {make_record(0, 1, 1, 0.75), make_record(1, 0, 1, 0.25)};
    output_plan plan = plan_for(settings, {{0, {1}}, {1, {0}}});
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(write_outputs(records, {}, {{0, {1}}, {1, {0}}}, settings, plan));
    // With no gamma file, the table goes to standard output in keymap order, 0.25 then 0.75. It is
    // followed by the scalar value 0.5, which is 0.75 from source 0 less 0.25 from source 1, with
    // no newline.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "0.25 \n0.75 \n0.5");
}

// Standard output that failed (a full disk, a closed pipe; here the stream's state) gets
// nothing more written, and what it lost is named once, at the end: what the loop drew
// there when it failed before the outputs, and the outputs meant for it.
TEST(Outputs, FailedStandardOutputLosesWhatIsNamed) {
    const struct {
        bool bar, lines, gamma, scalar;
        std::string lost;
    } cases[] = {
        {false, false, true, false, "the gamma table was"},
        {false, false, false, true, "the scalar direction value was"},
        {false, true, false, false, "the record lines were"},
        {true, true, true, true,
         "the progress bar, the record lines, the gamma table and the scalar direction value "
         "were"},
    };
    for (const auto& c : cases) {
        run_settings settings;
        settings.progress_bar = c.bar;
        settings.verbose = c.lines;
        settings.print_gamma = c.gamma;
        settings.scalar_dir = c.scalar;
        record_list records = {make_record(0, 1, 1, 0.75)};
        output_plan plan = plan_for(settings);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Setting badbit makes std::cout fail while the capture is still active, so any write that
        // got through would show in the captured text.
        std::cout.setstate(std::ios::badbit);
        const bool all = write_outputs(records, {}, {{1, {0}}}, settings, plan);
        // standard_output_kept reports the failure and prints the one message. The lost items are
        // joined with commas and "and", with "was" for one item and "were" for several.
        const bool kept = standard_output_kept();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The stream is cleared before any check runs, so a failing case leaves std::cout usable
        // for the cases and tests after it.
        std::cout.clear();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.lost;
        EXPECT_FALSE(all) << c.lost;
        EXPECT_FALSE(kept) << c.lost;
        EXPECT_EQ(err, "vantrel: standard output failed: " + c.lost + " not written to it\n");
    }
}

TEST(Outputs, StandardOutputThatWorkedIsKept) {
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(standard_output_kept());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Names whose invalid bytes differ are written alike, so they are one member's key.
TEST(Outputs, NamesAlikeOnceWrittenAreOneKey) {
    // Two different invalid bytes give the same key, so names that differ only there share one
    // member. Valid text, quotes and newline included, comes back unchanged and unescaped.
    EXPECT_EQ(json_key("caf\xe9"), json_key("caf\xff"));
    EXPECT_NE(json_key("caf\xe9"), "caf\xe9");
    EXPECT_EQ(json_key("plain \"A\"\n"), "plain \"A\"\n");
}

TEST(Outputs, NothingAskedWritesNothing) {
    scratch_dir dir;
    run_settings settings;
    // log_file is set but produce_log is not, so the path alone writes nothing: standard output
    // stays empty and the directory gets no file.
    settings.log_file = dir.file("result.log");
    record_list records = {two_state_record()};
    output_plan plan = plan_for(settings);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(write_outputs(records, {}, {{1, {0}}}, settings, plan));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
