// The editing rules of the trigger algorithm dialog (TFormAlgorithm) and of
// the algorithm picker (TFormSelAlgorithm), without any widgets: the dialog
// shows what these functions build and hands back what the user typed.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/channel_model.h"
#include "config/settings.h"
#include "config/trigger_algorithm.h"
#include "recording/algorithm_file.h"

namespace movanta::recording {

/// One row of a grid of three columns.
using GridRow = std::array<std::string, 3>;

/// The types the type combo box offers (0..6), by name in type order.
std::vector<std::string> offeredTypes();
/// The combo box entry of a type, or −1 for a type the box does not offer.
int offeredTypeIndex(int type);

/// What a row of the detail grid holds, so that a window knows which value
/// cells the user may type into.
enum class DetailRow {
    Title,             // row 0: the column titles
    Heading,           // a heading of the rows below it ("输入通道号:" …)
    Channel,           // one of the algorithm's own channels
    SetPoint,
    Time,              // the three record times
    AssociatedAnalog,
    AssociatedSwitch,
    None,              // past the grid's end
};

/// A value of the detail grid that could not be taken over: the message to
/// show and the grid row that holds the value.
struct DetailRefusal : config::DialogMessage {
    int row = -1;
};

/// The three values of the dialog's fields below the grids.
struct TriggerFields {
    bool startBinary = false;         // CheckBox_Binary
    bool startAnalog = true;          // CheckBox_Analog
    bool preventSameAlgorithm = true; // CheckBox_SameAlgorithm
    std::string timeRange;            // EditTriggerTimeRange
    std::string upNum;                // EditTriggerUpNum
    std::string confirmNum;           // EditTriggerNum
};

/// The dialog's fields as the trigger settings give them.
TriggerFields triggerFields(const config::TriggerSettings& t);

class AlgorithmEditor {
public:
    AlgorithmEditor();

    /// Opening the dialog: copies all 60 records and the count of the live
    /// list; the selection stays when it is still within the count, else 0.
    void open(const config::TriggerSettings& live);

    int count() const { return m_count; }
    int selected() const { return m_selected; }
    const config::TriggerAlgorithm& record(int i) const;
    const std::array<config::TriggerAlgorithm, config::kMaxAlgorithms>& records() const {
        return m_records;
    }
    /// The records in force in the edit copy.
    std::span<const config::TriggerAlgorithm> inForce() const;

    /// A click in (or a move of) column `column` of the top grid.
    void selectColumn(int column);
    /// "N号启动算法:" for the selected algorithm.
    std::string selectedLabel() const;

    /// `Edit_Algorithm_Num` lost focus. Text that is not a number gives the
    /// live count of the last open(); the count is limited to 0..60 (show
    /// count() back in the field). The selection stays when it is still
    /// within the count, else it goes to 0, as on opening. Returns the top
    /// grid's column count.
    int changeCount(std::string_view text);
    int topGridColumnCount() const { return m_count == 0 ? 2 : m_count + 1; }
    /// The top grid as columns of three rows (number, name, type name);
    /// column 0 has the row titles, a column without algorithm is empty.
    std::vector<GridRow> topGridColumns() const;

    /// `ComboBox1` click: the type whose name equals `comboText`, else the
    /// item index. False (and nothing changed) when neither names a type.
    bool chooseType(std::string_view comboText, int itemIndex);

    /// The detail grid of the selected record.
    std::vector<GridRow> detailGrid(const config::ChannelModel& model) const;
    /// What row `row` of the selected record's detail grid holds.
    DetailRow detailRowKind(int row) const;
    /// Column 2 while the user types `text` into column 1 of `row`; nullopt
    /// for rows whose remark does not follow the typing.
    std::optional<std::string> detailHint(int row, std::string_view text,
                                          const config::ChannelModel& model) const;
    /// The detail grid lost focus: takes column 1 over into the selected
    /// record. A set point or time that is not a number (or a set point
    /// beyond what the record's 32-bit field holds) stops the take-over there
    /// and gives the message to show with the row that holds it; the values
    /// before it are taken over.
    std::optional<DetailRefusal> takeOverDetail(const std::vector<GridRow>& rows,
                                                const config::ChannelModel& model);

    /// OK: the count and the records in force go to the live list, the
    /// fields to the trigger settings. Returns the fields as cleaned.
    TriggerFields confirm(config::TriggerSettings& live, const TriggerFields& fields) const;

    /// The algorithm file image of the records in force.
    std::vector<uint8_t> fileBytes() const;
    /// Takes over a file that was read; true when the edit copy changed.
    bool takeFile(const AlgorithmFileContents& file);

    /// The summary text of the edit copy.
    std::string summary(const config::ChannelModel& model) const;

private:
    config::TriggerAlgorithm& current();

    std::array<config::TriggerAlgorithm, config::kMaxAlgorithms> m_records;
    int m_count = 0;
    int m_liveCount = 0;
    int m_selected = 0;
};

/// Entry of `ComboBoxAnalog`: "3: Name [直]".
std::string channelListEntry(int channel, const config::ChannelModel& model);

/// The algorithm summary of `algorithms` (the ones in force), CR LF line ends.
std::string algorithmSummary(std::span<const config::TriggerAlgorithm> algorithms,
                             const config::ChannelModel& model);
std::string algorithmSummary(const config::TriggerSettings& t, const config::ChannelModel& model);

// The algorithm picker.
/// "i: name,类型:type name".
std::string pickerEntry(int i, const config::TriggerAlgorithm& a);
/// "注：算法 i 使用 n 通道".
std::string pickerChannelLabel(int i, const config::TriggerAlgorithm& a);
/// "关联a模拟通道,s开关通道".
std::string pickerAssociatedLabel(const config::TriggerAlgorithm& a);
/// A number typed into `EditAlgorithmNo`, limited to 0..algorithmNum−1
/// (0 when there is none); text that is not a number counts as 0.
int clampPickedNumber(std::string_view text, int algorithmNum);

}  // namespace movanta::recording
