PRAGMA page_size = 512;
CREATE TABLE books (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);
CREATE TABLE accounts (id INTEGER PRIMARY KEY AUTOINCREMENT, book_id INTEGER NOT NULL, code INTEGER NOT NULL, name TEXT NOT NULL, category TEXT NOT NULL, subcategory TEXT, FOREIGN KEY (book_id) REFERENCES books (id) ON DELETE CASCADE, UNIQUE (book_id, code), UNIQUE (book_id, name));
CREATE TABLE journal_entries (id INTEGER PRIMARY KEY AUTOINCREMENT, book_id INTEGER NOT NULL, entry_date TEXT NOT NULL, description TEXT, created_at TEXT DEFAULT (DATETIME('now', 'localtime')), FOREIGN KEY (book_id) REFERENCES books (id) ON DELETE CASCADE);
CREATE TABLE journal_details (id INTEGER PRIMARY KEY AUTOINCREMENT, entry_id INTEGER NOT NULL, account_id INTEGER NOT NULL, type TEXT NOT NULL, amount INTEGER NOT NULL, FOREIGN KEY (entry_id) REFERENCES journal_entries (id) ON DELETE CASCADE, FOREIGN KEY (account_id) REFERENCES accounts (id));
INSERT INTO books VALUES (1, '外部帳簿');
INSERT INTO accounts VALUES (1, 1, 101, '現金', '資産', '流動資産'), (2, 1, 401, '売上', '収益', NULL);
INSERT INTO journal_entries (id, book_id, entry_date, description) VALUES (1, 1, '2024-04-01', '売上計上');
INSERT INTO journal_details (entry_id, account_id, type, amount) VALUES (1, 1, 'debit', 1000), (1, 2, 'credit', 1000);
