// the toy engine
