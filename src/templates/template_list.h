#pragma once

#include "templates/template_store.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace templates {

// The positions in list of the templates whose name holds typed, compared as the journal search
// compares texts (width and case aside): names that begin with it first, then the others, each in
// list order. Every template for blank text.
std::vector<std::size_t> matching_templates(const std::vector<EntryTemplate>& list,
                                            const QString& typed);

// The list's preview of a template: its description, then "(借) " and "(貸) " with each line's
// account and amount as stored, joined with " / ".
QString template_summary(const TemplateContent& content);

}  // namespace templates
