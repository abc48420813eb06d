// The help file promkit is built with, against the categories the builder
// makes current: every one has a text, every text fits the help window, and
// every cross-reference leads somewhere.
#include <algorithm>
#include <set>
#include <string>

#include "builder/help_categories.h"
#include "kit/help_compiler.h"
#include "promkit_help_file.h"

namespace builder::testing {
namespace {

// Checks the compiled help file against the builder's category list in both directions, then the
// size of each page and where its references lead.
class HelpTexts : public PromkitHelpFileTest {
protected:
    void SetUp() override {
        PromkitHelpFileTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone, so without
        // this check the next line would go on to use a file that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        // name_of and the comparison of categories walk the index, so a file without one stops
        // each test here.
        ASSERT_TRUE(file->has_index());
    }

    // The name of a category in the index; empty when it has none.
    std::string name_of(int category) const {
        for (const kit::HelpIndexRecord& record : file->index()) {
            if (record.category == category) return std::string(record.name_text());
        }
        return {};
    }
};

TEST_F(HelpTexts, EveryCategoryTheBuilderUsesHasATextAndNoOtherIsThere) {
    const std::set<int> used(help::all_help_categories.begin(), help::all_help_categories.end());
    // The set drops repeats: a list of 40 entries with one number given twice would leave 39, and
    // the sizes would differ.
    EXPECT_EQ(used.size(), help::all_help_categories.size()) << "a category is listed twice";
    EXPECT_FALSE(used.contains(help::none));
    for (int category : used) {
        SCOPED_TRACE(category);
        const auto pages = category_pages(*file, category);
        // Fatal, because pages.front() below has no meaning for an empty list.
        ASSERT_FALSE(pages.empty()) << "no text";
        const auto& first = pages.front().lines;
        EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](const std::string& l) { return !shown_line(l).empty(); }))
            << "the first page is blank";
    }
    // A text under a number no place makes current can never be shown.
    std::set<int> in_file;
    for (const kit::HelpIndexRecord& record : file->index()) in_file.insert(record.category);
    // The loop has shown that each used category has pages; equal sets add the other direction,
    // that the index holds no category missing from the list.
    EXPECT_EQ(in_file, used);
}

TEST_F(HelpTexts, EveryPageFitsTheHelpWindowAndEveryReferenceLeadsToAnotherCategory) {
    for (int category : help::all_help_categories) {
        const auto pages = category_pages(*file, category);
        for (const kit::HelpPage& page : pages) {
            SCOPED_TRACE("category " + std::to_string(category) + ", page " + std::to_string(page.number));
            EXPECT_LE(static_cast<int>(page.lines.size()), kit::help_page_rows);
            for (const std::string& line : page.lines) {
                EXPECT_LE(kit::help_line_columns(line), kit::help_window_columns) << line;
            }
            EXPECT_LE(page.references.size(), kit::help_page_references_max);
            for (const kit::HelpCrossReference& reference : page.references) {
                // The keyword must resolve, and to something other than the category whose page is
                // being read.
                const auto target = file->find_name(reference.keyword);
                EXPECT_TRUE(target) << "\"" << reference.keyword << "\" names no category";
                EXPECT_NE(target, file->find_category(category)) << "\"" << reference.keyword << "\" leads back";
            }
        }
    }
}

// The texts that belong together lead to each other: a reader in one
// field finds the fields it works with.
TEST_F(HelpTexts, RelatedCategoriesReferToEachOther) {
    // A row asks for one direction only. Where two texts must lead to each other, as memory_size
    // and pass_through_width, both rows are given.
    const struct {
        int from;
        int to;
    } links[] = {
        {help::memory_location, help::prefetchable},
        {help::memory_location, help::memory_size},
        {help::prefetchable, help::memory_location},
        {help::memory_size, help::memory_location},
        {help::memory_size, help::pass_through_width},
        {help::pass_through_width, help::memory_size},
        {help::base_address_item, help::base_address_type},
        {help::class_code, help::sub_class_code},
        {help::sub_class_code, help::class_code},
        {help::save_memory_image, help::save_file_type},
        {help::save_file_name, help::save_file_type},
        {help::save_file_type, help::save_file_name},
        {help::expansion_rom_size, help::write_to_device},
        {help::write_to_device, help::expansion_rom_size},
        {help::merge_with_file, help::write_to_device},
        {help::main_menu, help::write_to_device},
        {help::other_config_form, help::interrupt_pin},
        {help::interrupt_pin, help::interrupt_line},
        {help::minimum_grant, help::maximum_latency},
    };
    for (const auto& link : links) {
        const std::string target = name_of(link.to);
        SCOPED_TRACE(name_of(link.from) + " to " + target);
        // If the target were missing, a reference whose keyword finds nothing could compare equal
        // to a category that is not found, and the link would seem to exist.
        ASSERT_FALSE(target.empty());
        bool found = false;
        for (const kit::HelpPage& page : category_pages(*file, link.from)) {
            for (const kit::HelpCrossReference& reference : page.references) {
                // Both sides are looked up in the file, so a link counts by where it leads and not
                // by how its keyword is spelled; one hit on any page is enough.
                found = found || file->find_name(reference.keyword) == file->find_category(link.to);
            }
        }
        EXPECT_TRUE(found);
    }
}

}  // namespace
}  // namespace builder::testing
