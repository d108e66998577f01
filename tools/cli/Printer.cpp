#include "cli/Printer.h"

#include "cli/JsonView.h"

void CPrinter::Write(std::ostream &stream, const std::string &block) {
    const std::string text = PrintableText(block);
    std::lock_guard<std::mutex> guard(m_mutex);
    stream << text;
    stream.flush();
}
