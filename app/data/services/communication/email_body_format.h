#pragma once

// The two forms a template body is edited in, in the order the editor offers them.
enum class EmailBodyFormat { plainText, html };
