// Runs a built program with its standard output or error, or both, on a pseudo-terminal,
// for the tests of what a program does only on a terminal.
#ifndef TESTS_TERMINAL_RUN_H
#define TESTS_TERMINAL_RUN_H

#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e_support.h"

struct terminal_result {
	int status = -1;	// the exit status, or 128 + the signal that ended the process
	std::string terminal;	// every byte written to the terminal, as written
	std::string out;	// standard output when it was not the terminal
	std::string err;	// standard error likewise
};

// Runs program (argv[0] argv0) in cwd, standard input from /dev/null, with the streams
// chosen on one terminal in raw mode, so that its bytes arrive as written (a line feed is
// not made a carriage return and a line feed), and the others in files. The environment
// is the test's own less NO_COLOR and BMTREE_TEST_PROGRESS_AT_ONCE, which a test sets
// through extra_env ("NAME=value") where it wants them.
inline terminal_result
run_on_terminal(const char* program, const char* argv0, const std::vector<std::string>& args,
	const fs::path& cwd, bool out_on_terminal, bool err_on_terminal,
	const std::vector<std::string>& extra_env = {})
{
	extern char** environ;
	terminal_result r;
	int master = -1, slave = -1;
	if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
		ADD_FAILURE() << "openpty: " << strerror(errno);
		return r;
	}
	struct termios mode;
	tcgetattr(slave, &mode);
	cfmakeraw(&mode);
	tcsetattr(slave, TCSANOW, &mode);
	fcntl(master, F_SETFD, FD_CLOEXEC);
	fcntl(slave, F_SETFD, FD_CLOEXEC);

	std::vector<std::string> words = {argv0};
	words.insert(words.end(), args.begin(), args.end());
	std::vector<char*> argv = pointers_to(words);
	std::vector<std::string> env;
	for (char** e = environ; *e != nullptr; e++) {
		if (strncmp(*e, "NO_COLOR=", 9) != 0
			&& strncmp(*e, "BMTREE_TEST_PROGRESS_AT_ONCE=", 29) != 0)
			env.push_back(*e);
	}
	env.insert(env.end(), extra_env.begin(), extra_env.end());
	std::vector<char*> envp = pointers_to(env);

	fs::path out_path = cwd / ".stdout", err_path = cwd / ".stderr";
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	if (out_on_terminal)
		posix_spawn_file_actions_adddup2(&actions, slave, 1);
	else
		posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
			O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (err_on_terminal)
		posix_spawn_file_actions_adddup2(&actions, slave, 2);
	else
		posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
			O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
	pid_t pid;
	int error = posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	// Only the program holds the terminal now: its end ends the reads with EIO.
	close(slave);
	if (error != 0) {
		close(master);
		ADD_FAILURE() << "cannot start " << program << ": " << strerror(error);
		return r;
	}
	char buffer[4096];
	while (true) {
		ssize_t count = read(master, buffer, sizeof(buffer));
		if (count < 0 && errno == EINTR)
			continue;
		if (count <= 0)
			break;
		r.terminal.append(buffer, count);
	}
	close(master);
	int status = 0;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	if (!out_on_terminal) {
		r.out = read_file(out_path);
		fs::remove(out_path);
	}
	if (!err_on_terminal) {
		r.err = read_file(err_path);
		fs::remove(err_path);
	}
	return r;
}

#endif
